/*
 * Collects cells in memory and turns them into the bytes of a spreadsheet file in two layers.
 * biffStream() serialises each sheet on its own, then puts in front a globals block holding each
 * sheet's byte position; CompoundFile() lays that stream out in sectors with an allocation table
 * and a directory. Both layers build their output through Bytes, which fixes the byte order
 * whatever the processor. Serialising leaves the cells unchanged, so file() can be called again
 * after more cells are added.
 */
#include "statistics/xlswriter.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace xls {

namespace {

// Little-endian record bytes.
class Bytes {
public:
    void u8(unsigned v) { data.append(char(v & 0xFF)); }
    void u16(unsigned v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(quint32 v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // The bit pattern is copied, not converted, and goes out low half first: 1.0 becomes 00 00 00
    // 00 00 00 F0 3F.
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(quint32(bits));
        u32(quint32(bits >> 32));
    }
    void raw(const QByteArray& b) { data.append(b); }
    QByteArray data;
};

bool Latin1(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// Characters of a BIFF8 string after its length: the flag byte, then 8-bit or UTF-16LE characters.
void Characters(Bytes& b, const QString& s)
{
    // The caller writes the length, since its width differs: one byte for font and sheet names,
    // two for cell text. It counts UTF-16 units, not bytes, so it is the same for both encodings.
    if (Latin1(s)) {
        b.u8(0);
        b.raw(s.toLatin1());
    } else {
        b.u8(1);
        for (QChar c : s)
            b.u16(c.unicode());
    }
}

// The size field counts the body alone and has 16 bits, so a body must stay below 65,536 bytes. An
// empty body leaves just the four header bytes, as in Eof().
void Record(Bytes& out, unsigned id, const Bytes& body)
{
    out.u16(id);
    out.u16(unsigned(body.data.size()));
    out.raw(body.data);
}

void Bof(Bytes& out, unsigned type)
{
    Bytes b;
    b.u16(0x0600);  // BIFF8
    b.u16(type);    // 0x0005 workbook globals, 0x0010 worksheet
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(6);
    Record(out, 0x0809, b);
}

void Eof(Bytes& out) { Record(out, 0x000A, Bytes()); }

QByteArray Globals(const std::vector<quint32>& sheetOffsets, const std::vector<QString>& names)
{
    Bytes out;
    Bof(out, 0x0005);
    {
        Bytes b;
        b.u16(1200);  // strings are Unicode
        Record(out, 0x0042, b);
    }
    {
        Bytes b;
        for (unsigned v : {0u, 0u, 0x4000u, 0x2000u, 0x0038u, 0u, 0u, 1u, 0x0258u})
            b.u16(v);
        Record(out, 0x003D, b);
    }
    for (int i = 0; i < 4; ++i) {
        Bytes b;
        b.u16(200);     // 10 pt
        b.u16(0);
        b.u16(0x7FFF);  // automatic colour
        b.u16(400);     // normal weight
        b.u16(0);
        b.u8(0);
        b.u8(0);
        b.u8(0);
        b.u8(0);
        const QString arial = QStringLiteral("Arial");
        b.u8(unsigned(arial.size()));
        Characters(b, arial);
        Record(out, 0x0031, b);
    }
    // A format's number is its position in this list: sheetStream() writes 15 into each cell
    // record, so the cell format must stay the last of the sixteen.
    for (int i = 0; i < 16; ++i) {
        // XFs 0..14 are the style formats, 15 the one cell format every cell uses.
        const bool style = i < 15;
        Bytes b;
        b.u16(0);
        b.u16(0);
        b.u16(style ? 0xFFF5 : 0x0001);
        b.u8(0x20);
        b.u8(0);
        b.u8(0);
        b.u8(style ? 0xF4 : 0);
        b.u32(0);
        b.u32(0);
        b.u16(0x20C0);
        Record(out, 0x00E0, b);
    }
    {
        Bytes b;
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        Record(out, 0x0293, b);
    }
    // sheetOffsets needs an entry for each name, in the same order. One length byte is enough
    // because addSheet() cuts the names.
    for (size_t i = 0; i < names.size(); ++i) {
        Bytes b;
        b.u32(sheetOffsets[i]);
        b.u8(0);  // visible
        b.u8(0);  // worksheet
        b.u8(unsigned(names[i].size()));
        Characters(b, names[i]);
        Record(out, 0x0085, b);
    }
    Eof(out);
    return out.data;
}

constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr int kSector = 512;
constexpr int kPerSector = kSector / 4;
constexpr int kHeaderDifat = 109;

// Writes exactly 128 bytes, so the four entries of the directory fill one sector. At most 31
// characters are copied, which leaves a zero terminator in the field. The length is in bytes and
// counts that terminator: "Workbook" gives 18, while an unused entry with no name gives 0.
void DirectoryEntry(Bytes& b, const QString& name, unsigned type, quint32 child, quint32 start, quint32 size)
{
    QByteArray field(64, '\0');
    for (int i = 0; i < name.size() && i < 31; ++i)
        qToLittleEndian<quint16>(name[i].unicode(), field.data() + 2 * i);
    b.raw(field);
    b.u16(name.isEmpty() ? 0 : unsigned(2 * (name.size() + 1)));
    b.u8(type);
    b.u8(type == 0 ? 0 : 1);  // black
    b.u32(kFree);             // left sibling
    b.u32(kFree);             // right sibling
    b.u32(child);
    b.raw(QByteArray(16, '\0'));  // class id
    b.u32(0);                     // state
    b.raw(QByteArray(16, '\0'));  // creation and change times
    b.u32(start);
    b.u32(size);
    b.u32(0);
}

}  // namespace

int Workbook::addSheet(const QString& name)
{
    sheets_.push_back({name.left(31), {}});
    return int(sheets_.size()) - 1;
}

bool Workbook::inRange(int sheet, int row, int column) const
{
    return sheet >= 0 && sheet < int(sheets_.size()) && row >= 0 && row <= 65535 && column >= 0 && column <= 255;
}

void Workbook::label(int sheet, int row, int column, const QString& text)
{
    if (inRange(sheet, row, column))
        sheets_[size_t(sheet)].cells[{row, column}] = text.left(255);
}

void Workbook::number(int sheet, int row, int column, double value)
{
    // The map holds one value per position, so a number written over a text also changes the
    // cell's type.
    if (inRange(sheet, row, column))
        sheets_[size_t(sheet)].cells[{row, column}] = value;
}

QByteArray Workbook::sheetStream(int index) const
{
    const Sheet& sheet = sheets_[size_t(index)];
    int rows = 0;
    int columns = 0;
    // The extent is one past the last used row and column: cells at (0, 3) and (2, 1) give 3 rows
    // and 4 columns. A sheet without cells gives 0 and 0.
    for (const auto& cell : sheet.cells) {
        rows = std::max(rows, cell.first.first + 1);
        columns = std::max(columns, cell.first.second + 1);
    }
    Bytes out;
    Bof(out, 0x0010);
    {
        Bytes b;
        b.u32(0);
        b.u32(quint32(rows));
        b.u16(0);
        b.u16(unsigned(columns));
        b.u16(0);
        Record(out, 0x0200, b);
    }
    {
        Bytes b;
        b.u16(index == 0 ? 0x06B6 : 0x02B6);  // the first sheet is the selected one
        b.u16(0);
        b.u16(0);
        b.u16(64);
        b.u16(0);
        b.u16(0);
        b.u16(0);
        b.u32(0);
        Record(out, 0x023E, b);
    }
    for (const auto& [at, value] : sheet.cells) {
        Bytes b;
        b.u16(unsigned(at.first));
        b.u16(unsigned(at.second));
        b.u16(15);
        if (const QString* text = std::get_if<QString>(&value)) {
            b.u16(unsigned(text->size()));
            Characters(b, *text);
            Record(out, 0x0204, b);
        } else {
            b.f64(std::get<double>(value));
            Record(out, 0x0203, b);
        }
    }
    Eof(out);
    return out.data;
}

QByteArray Workbook::biffStream() const
{
    std::vector<QByteArray> streams;
    std::vector<QString> names;
    for (int i = 0; i < int(sheets_.size()); ++i) {
        streams.push_back(sheetStream(i));
        names.push_back(sheets_[size_t(i)].name);
    }
    // The globals' size does not depend on the offsets they hold, so one pass with zeros gives it.
    std::vector<quint32> offsets(streams.size(), 0);
    quint32 at = quint32(Globals(offsets, names).size());
    // Offsets count from the start of the whole stream: with globals of 700 bytes and sheets of
    // 100 and 60, they are 700 and 800.
    for (size_t i = 0; i < streams.size(); ++i) {
        offsets[i] = at;
        at += quint32(streams[i].size());
    }
    QByteArray all = Globals(offsets, names);
    for (const QByteArray& s : streams)
        all += s;
    return all;
}

QByteArray Workbook::file() const { return CompoundFile(biffStream()); }

QByteArray CompoundFile(const QByteArray& workbookStream)
{
    QByteArray stream = workbookStream;
    const int streamSize = std::max(int(stream.size()), 4096);
    const int streamSectors = (streamSize + kSector - 1) / kSector;
    stream.append(QByteArray(streamSectors * kSector - stream.size(), '\0'));

    // FAT sectors must index every sector, themselves and the DIFAT sectors included.
    int fat = 1;
    int difat = 0;
    // More FAT sectors mean more sectors to index, so the counts are raised until they agree. A
    // stream of 127 sectors first gives a total of 129, which needs 2 FAT sectors; the total is
    // then 130, 2 still suffice and the loop ends.
    for (;;) {
        const int total = streamSectors + fat + difat + 1;
        const int needFat = (total + kPerSector - 1) / kPerSector;
        // A DIFAT sector lists 127 FAT sectors and keeps its last slot for the link to the next:
        // 110 to 236 FAT sectors need one, 237 need two.
        const int needDifat = needFat > kHeaderDifat ? (needFat - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    // Sector 0 follows the header, so sector n lies at byte 512 * (n + 1). The order stream, FAT,
    // DIFAT, directory must match the order in which the parts are appended to out below. A stream
    // of 8 sectors puts the FAT at 8 and the directory at 9.
    const quint32 firstFat = quint32(streamSectors);
    const quint32 firstDifat = firstFat + quint32(fat);
    const quint32 directory = firstDifat + quint32(difat);

    std::vector<quint32> table(size_t(fat) * kPerSector, kFree);
    for (int i = 0; i < streamSectors; ++i)
        table[size_t(i)] = i + 1 < streamSectors ? quint32(i + 1) : kEnd;
    for (int i = 0; i < fat; ++i)
        table[firstFat + i] = kFatSector;
    for (int i = 0; i < difat; ++i)
        table[firstDifat + i] = kDifatSector;
    table[directory] = kEnd;

    Bytes header;
    header.raw(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    header.raw(QByteArray(16, '\0'));
    header.u16(0x003E);
    header.u16(0x0003);
    header.u16(0xFFFE);
    header.u16(9);
    header.u16(6);
    header.raw(QByteArray(6, '\0'));
    header.u32(0);  // directory sectors (always 0 in version 3)
    header.u32(quint32(fat));
    header.u32(directory);
    header.u32(0);
    header.u32(4096);  // mini stream cut-off
    header.u32(kEnd);  // no mini FAT
    header.u32(0);
    header.u32(difat > 0 ? firstDifat : kEnd);
    header.u32(quint32(difat));
    // These slots bring the header to exactly 512 bytes, which the sector positions rely on.
    for (int i = 0; i < kHeaderDifat; ++i)
        header.u32(i < fat ? firstFat + quint32(i) : kFree);

    Bytes out;
    out.raw(header.data);
    out.raw(stream);
    for (quint32 v : table)
        out.u32(v);
    for (int j = 0; j < difat; ++j) {
        for (int i = 0; i < kPerSector - 1; ++i) {
            // Numbering goes on where the header stopped: the first slot of the second DIFAT
            // sector (j = 1) is for FAT sector 236.
            const int n = kHeaderDifat + j * (kPerSector - 1) + i;
            out.u32(n < fat ? firstFat + quint32(n) : kFree);
        }
        out.u32(j + 1 < difat ? firstDifat + quint32(j + 1) : kEnd);
    }
    Bytes dir;
    // Child 1 is the index of the Workbook entry, so that entry must come second.
    DirectoryEntry(dir, QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    // The size is that of the padded stream: a value below the 4,096 cut-off would send readers to
    // the mini stream, which this file does not have.
    DirectoryEntry(dir, QStringLiteral("Workbook"), 2, kFree, 0, quint32(stream.size()));
    DirectoryEntry(dir, QString(), 0, kFree, 0, 0);
    DirectoryEntry(dir, QString(), 0, kFree, 0, 0);
    out.raw(dir.data);
    return out.data;
}

}  // namespace xls
