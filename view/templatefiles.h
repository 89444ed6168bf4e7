#pragma once
// The picture files of a camera's detections, as the station keeps them below the program
// directory: ./cammer<c><d>/template<k>.bmp (slot k of the detection's templates, slot 0 the
// reference) and ./cammer<c><d>/ignorepoint.bmp (the ignore points), camera c and detection d
// counted from 1 and written one after the other.
//
// A picture counts only when it has the frame size (gImageW x gImageH) and, for templates, the
// depth of the station's frames (8-bit grey, or 32-bit RGB on colour stations); any other picture,
// or none, is absent.
#include <QString>

class CammerData;
class QImage;

namespace templatefiles {

// Folder of camera `camera` and detection `d` (both counted from 0) below `dir`.
QString FolderPath(int camera, int d, const QString& dir = QStringLiteral("."));
QString TemplatePath(int camera, int d, int k, const QString& dir = QStringLiteral("."));
QString IgnorePointPath(int camera, int d, const QString& dir = QStringLiteral("."));

// Copies the pixel rows of `image` into `dst` (`bytes` long, the rows one after the other without
// gaps) when it has the frame size and bytes x 8 = depth x width x height. False, and `dst` left
// alone, otherwise.
bool CopyPixels(const QImage& image, unsigned char* dst, qint64 bytes);

// Template loading of detection d: every slot below gTempNum from its file (valid when accepted,
// zeroed otherwise), templateCount the number of valid slots; a missing reference (slot 0) is
// replaced by the centre-half pattern (255 inside the centred half of the frame, bounds included).
// The data's buffers must be allocated for d.
void LoadTemplates(CammerData& data, int camera, int d, const QString& dir = QStringLiteral("."));
// Ignore points of every detection below `detections`: the file's pixels when it has the frame
// size, else nothing ignored.
void LoadIgnorePoint(CammerData& data, int camera, int detections, const QString& dir = QStringLiteral("."));

// Writes template slot k of detection d (8-bit with the grey colour table on grey stations, 32-bit
// on colour ones), making the folder when it is missing. The file is replaced only once it is
// written whole. False when it could not be written.
bool SaveTemplate(const CammerData& data, int camera, int d, int k, const QString& dir = QStringLiteral("."));
// Writes the ignore points of detection d (8-bit, grey colour table: 255 ignored, 0 judged).
bool SaveIgnorePoint(const CammerData& data, int camera, int d, const QString& dir = QStringLiteral("."));
// Writes a gImageW x gImageH picture of `bytesPerPixel` 1 (grey, with the 256 opaque greys as
// colour table) or 4 (RGB32 pixels) as an uncompressed BMP, rows padded to whole words.
bool WriteBmp(const QString& path, const unsigned char* pixels, int bytesPerPixel);

// The slot number k of a template file name "template<k>.bmp", k a plain decimal number without
// sign or leading zeros below kMaxTemplates; -1 for any other name (a stray file is never a slot).
int TemplateNumber(const QString& fileName);
// The slot whose file gives way when a full library takes a new template: the first name of
// `oldestFirst` (the folder's file names, oldest first) that is a template file other than
// template0.bmp; -1 when there is none.
int ReplacementSlot(const QStringList& oldestFirst);

}  // namespace templatefiles
