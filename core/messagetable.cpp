#include "core/messagetable.h"

#include "messages_tsv.h"

#include <QList>
#include <QStringDecoder>
#include <QtGlobal>

#include <vector>

QString gaLanStr[MESSAGE_ROWS][3];
int gLan = LANG_ZH_CN;

namespace {

struct ParsedRow {
    int id = 0;
    QString text[3];
};

// Ids are plain decimal numbers: no sign, no blanks, so a stray character in the data file is
// reported instead of being read as some other row.
bool ParseId(const QByteArray& field, int* id)
{
    if (field.isEmpty() || field.size() > 4)
        return false;
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    *id = value;
    return true;
}

// Resolves the cell escapes, then decodes UTF-8. Escapes are resolved on the bytes: a UTF-8
// sequence never contains the byte of a backslash, so this cannot split a character.
bool DecodeCell(const QByteArray& cell, QString* text, QString* why)
{
    QByteArray raw;
    raw.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const char c = cell.at(i);
        if (c != '\\') {
            raw.append(c);
            continue;
        }
        if (++i == cell.size()) {
            *why = QStringLiteral("backslash at the end of a cell");
            return false;
        }
        switch (cell.at(i)) {
        case 'r': raw.append('\r'); break;
        case 'n': raw.append('\n'); break;
        case 't': raw.append('\t'); break;
        case '\\': raw.append('\\'); break;
        default:
            *why = QStringLiteral("unknown escape \\%1").arg(QChar::fromLatin1(cell.at(i)));
            return false;
        }
    }
    // Every cell is decoded on its own and a leading U+FEFF is kept as text, not taken for a BOM.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    *text = decoder(raw);
    if (decoder.hasError()) {
        *why = QStringLiteral("cell is not valid UTF-8");
        return false;
    }
    return true;
}

} // namespace

int FillMessageTableFrom(const QByteArray& tsv, QString* error)
{
    QByteArray data = tsv;
    if (data.startsWith("\xEF\xBB\xBF")) // an editor may have saved the file with a BOM
        data.remove(0, 3);

    std::vector<ParsedRow> rows;
    std::vector<bool> seen(MESSAGE_ROWS, false);
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        if (line.endsWith('\r')) // CR LF line ends; a CR inside a text is always written as \r
            line.chop(1);
        if (line.isEmpty() || (n == 0 && line.startsWith('#')))
            continue;

        auto fail = [&](const QString& why) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            return -1;
        };

        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4)
            return fail(QStringLiteral("%1 columns instead of 4").arg(fields.size()));
        ParsedRow row;
        if (!ParseId(fields.at(0), &row.id))
            return fail(QStringLiteral("bad id \"%1\"").arg(QString::fromUtf8(fields.at(0))));
        if (row.id >= MESSAGE_ROWS)
            return fail(QStringLiteral("id %1 out of range").arg(row.id));
        if (seen[row.id])
            return fail(QStringLiteral("id %1 repeated").arg(row.id));
        seen[row.id] = true;
        // Column order in the file is zh_CN, en, zh_TW, the same as the language ids.
        for (int lang = 0; lang < 3; ++lang) {
            QString why;
            if (!DecodeCell(fields.at(lang + 1), &row.text[lang], &why))
                return fail(why);
        }
        rows.push_back(std::move(row));
    }

    // Only a fully parsed table replaces the one in force.
    for (auto& cells : gaLanStr)
        for (QString& cell : cells)
            cell.clear();
    for (const ParsedRow& row : rows)
        for (int lang = 0; lang < 3; ++lang)
            gaLanStr[row.id][lang] = row.text[lang];
    if (error)
        error->clear();
    return int(rows.size());
}

void FillMessageTable()
{
    QString error;
    if (FillMessageTableFrom(QByteArray::fromRawData(kMessagesTsv, kMessagesTsvSize), &error) < 0)
        qCritical("built-in message table rejected: %s", qUtf8Printable(error));
}

QString MessageText(int id)
{
    if (id < 0 || id >= MESSAGE_ROWS)
        return QString();
    return gaLanStr[id][gLan >= 0 && gLan <= 2 ? gLan : 0];
}

QString OptionalMessageText(int id) { return id == 0 ? QString() : MessageText(id); }
