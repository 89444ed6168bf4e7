#pragma once
// A small writer of Excel 97-2003 workbooks (.xls: BIFF8 records in a compound file), enough for
// the statistics export: named worksheets of text and number cells, all in the default format.
// Excel, LibreOffice and xlrd read what it writes.
#include <QByteArray>
#include <QString>

#include <map>
#include <utility>
#include <variant>
#include <vector>

namespace xls {

class Workbook {
public:
    // Adds a worksheet; returns its index. Names are cut at 31 characters.
    int addSheet(const QString& name);
    int sheetCount() const { return int(sheets_.size()); }
    // A text cell (cut at 255 characters) and a number cell. Writing a cell again replaces it.
    // Rows 0..65535, columns 0..255; cells outside are ignored.
    void label(int sheet, int row, int column, const QString& text);
    void number(int sheet, int row, int column, double value);

    // The "Workbook" stream of BIFF8 records.
    QByteArray biffStream() const;
    // The whole .xls file.
    QByteArray file() const;

private:
    struct Sheet {
        QString name;
        std::map<std::pair<int, int>, std::variant<QString, double>> cells;
    };
    bool inRange(int sheet, int row, int column) const;
    QByteArray sheetStream(int index) const;
    std::vector<Sheet> sheets_;
};

// Wraps one stream named "Workbook" into a compound file (version 3, 512-byte sectors). The stream
// is padded to at least 4,096 bytes so that it needs no mini stream; files beyond about 7 MB get
// the extra FAT index sectors (DIFAT) they need.
QByteArray CompoundFile(const QByteArray& workbookStream);

}  // namespace xls
