#include "SpreadsheetReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

constexpr int maxRepeat = 1000; // beyond it a repeat is the sheet's empty remainder

double toPoints(const QString& length) {
    static const QRegularExpression pattern(QStringLiteral(R"(^([0-9.]+)(in|cm|mm|pt)$)"));
    const QRegularExpressionMatch match = pattern.match(length);
    if (!match.hasMatch())
        return 0;
    const double number = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    if (unit == u"in")
        return number * 72;
    if (unit == u"cm")
        return number * 72 / 2.54;
    if (unit == u"mm")
        return number * 72 / 25.4;
    return number;
}

QString rangeWithoutSheet(const QString& address) {
    // "'Sezóna 2025'.A1:'Sezóna 2025'.E3" → "A1:E3"
    static const QRegularExpression sheet(QStringLiteral(R"((?:'[^']*'|[^.:]*)\.)"));
    return QString(address).remove(sheet).remove(u'$');
}

void trimRow(QList<SheetCell>& row) {
    while (!row.isEmpty() && row.last().type.isEmpty() && row.last().shown.isEmpty())
        row.removeLast();
}

class FlatSheetReader {
public:
    explicit FlatSheetReader(QByteArray xml) : m_xml(std::move(xml)) {}

    Spreadsheet read() {
        QXmlStreamReader reader(m_xml);
        QMap<QString, double> styleWidths;
        QList<QString> columnStyles;
        bool inFirstTable = false, tableDone = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement()) {
                if (reader.isEndElement() && reader.qualifiedName() == u"table:table" &&
                    inFirstTable) {
                    inFirstTable = false;
                    tableDone = true;
                }
                continue;
            }
            const QStringView name = reader.qualifiedName();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (name == u"dc:title")
                m_sheet.title = reader.readElementText();
            else if (name == u"dc:subject")
                m_sheet.subject = reader.readElementText();
            else if (name == u"meta:initial-creator" || name == u"dc:creator") {
                const QString text = reader.readElementText();
                if (m_sheet.creator.isEmpty())
                    m_sheet.creator = text;
            } else if (name == u"style:style") {
                m_style = attributes.value(QLatin1String("style:name")).toString();
            } else if (name == u"style:paragraph-properties" &&
                       attributes.hasAttribute(QLatin1String("fo:text-align"))) {
                m_alignments[m_style] = attributes.value(QLatin1String("fo:text-align")).toString();
            } else if (name == u"style:text-properties" &&
                       attributes.value(QLatin1String("fo:font-weight")) == u"bold") {
                m_boldStyles.insert(m_style);
            } else if (name == u"style:table-column-properties") {
                styleWidths[m_style] =
                    toPoints(attributes.value(QLatin1String("style:column-width")).toString());
            } else if (name == u"table:table" && !tableDone && !inFirstTable) {
                inFirstTable = true;
                m_sheet.sheetName = attributes.value(QLatin1String("table:name")).toString();
            } else if (inFirstTable && name == u"table:table-column") {
                const int repeat =
                    attributes.value(QLatin1String("table:number-columns-repeated")).toInt();
                for (int i = 0; i < std::max(1, std::min(repeat, maxRepeat)); ++i)
                    columnStyles << attributes.value(QLatin1String("table:style-name")).toString();
            } else if (inFirstTable && name == u"table:table-row") {
                readRow(reader,
                        attributes.value(QLatin1String("table:number-rows-repeated")).toInt());
            } else if (name == u"table:database-range" &&
                       attributes.value(QLatin1String("table:display-filter-buttons")) == u"true") {
                m_sheet.filterRange = rangeWithoutSheet(
                    attributes.value(QLatin1String("table:target-range-address")).toString());
            }
        }
        if (reader.hasError())
            m_sheet.error = reader.errorString();
        while (!m_sheet.rows.isEmpty() && m_sheet.rows.last().isEmpty())
            m_sheet.rows.removeLast();
        int used = 0;
        for (const QList<SheetCell>& row : m_sheet.rows)
            used = std::max(used, int(row.size()));
        for (int column = 0; column < used && column < columnStyles.size(); ++column)
            m_sheet.columnWidths << styleWidths.value(columnStyles[column]);
        return m_sheet;
    }

private:
    void readRow(QXmlStreamReader& reader, int rowsRepeated) {
        QList<SheetCell> row;
        while (reader.readNextStartElement()) {
            if (reader.qualifiedName() != u"table:table-cell" &&
                reader.qualifiedName() != u"table:covered-table-cell") {
                reader.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            SheetCell cell;
            cell.type = attributes.value(QLatin1String("office:value-type")).toString();
            cell.formula = attributes.value(QLatin1String("table:formula")).toString();
            const QString style = attributes.value(QLatin1String("table:style-name")).toString();
            cell.bold = m_boldStyles.contains(style);
            cell.alignment = m_alignments.value(style);
            cell.value = attributes.hasAttribute(QLatin1String("office:date-value"))
                             ? attributes.value(QLatin1String("office:date-value")).toString()
                             : attributes.value(QLatin1String("office:value")).toString();
            QStringList paragraphs;
            while (reader.readNextStartElement()) {
                if (reader.qualifiedName() == u"text:p")
                    paragraphs << readParagraph(reader);
                else
                    reader.skipCurrentElement();
            }
            cell.shown = paragraphs.join(u'\n');
            if (cell.type == u"string")
                cell.value = cell.shown;
            const int repeat =
                attributes.value(QLatin1String("table:number-columns-repeated")).toInt();
            for (int i = 0; i < std::max(1, std::min(repeat, maxRepeat)); ++i)
                row << cell;
        }
        trimRow(row);
        if (rowsRepeated > maxRepeat && row.isEmpty())
            return; // the empty rest of the sheet
        for (int i = 0; i < std::max(1, rowsRepeated); ++i)
            m_sheet.rows << row;
    }

    // The text of a paragraph with its spaces, tabs and line breaks, which the format
    // keeps as elements of their own.
    static QString readParagraph(QXmlStreamReader& reader) {
        QString text;
        int depth = 1;
        while (depth > 0 && !reader.atEnd()) {
            reader.readNext();
            if (reader.isCharacters()) {
                text += reader.text();
            } else if (reader.isStartElement()) {
                ++depth;
                const QStringView name = reader.qualifiedName();
                if (name == u"text:s")
                    text += QString(
                        std::max(1, reader.attributes().value(QLatin1String("text:c")).toInt()),
                        u' ');
                else if (name == u"text:tab")
                    text += u'\t';
                else if (name == u"text:line-break")
                    text += u'\n';
            } else if (reader.isEndElement()) {
                --depth;
            }
        }
        return text;
    }

    QByteArray m_xml;
    Spreadsheet m_sheet;
    QString m_style;
    QSet<QString> m_boldStyles;           // cell styles whose text is bold
    QHash<QString, QString> m_alignments; // cell styles with a horizontal alignment
};

} // namespace

const SheetCell& Spreadsheet::at(int row, int column) const {
    static const SheetCell empty;
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
        return empty;
    return rows[row][column];
}

QStringList Spreadsheet::shownRow(int row) const {
    QStringList texts;
    if (row >= 0 && row < rows.size())
        for (const SheetCell& cell : rows[row])
            texts << cell.shown;
    return texts;
}

namespace {

// Converts the file with LibreOffice into `folder` ("fods", "pdf"); the converted file's
// path, or empty with `error` set.
QString convertWithLibreOffice(const QString& path, const QString& format, const QString& folder,
                               QString& error) {
    // A profile of its own: tests that run side by side never share one.
    const QString profile =
        QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("profile"))).toString();
    QProcess office;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("cs_CZ.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("cs_CZ.UTF-8"));
    office.setProcessEnvironment(environment);
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                  QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), folder,
                  path});
    if (!office.waitForFinished(90000)) {
        office.kill();
        error = QStringLiteral("LibreOffice did not finish: ") + office.errorString();
        return {};
    }
    const QString converted =
        QDir(folder).filePath(QFileInfo(path).completeBaseName() + u'.' + format);
    if (!QFile::exists(converted))
        error = QStringLiteral("LibreOffice converted nothing: ") +
                QString::fromLocal8Bit(office.readAllStandardError());
    return QFile::exists(converted) ? converted : QString();
}

} // namespace

Spreadsheet readWithLibreOffice(const QString& path) {
    Spreadsheet failed;
    QTemporaryDir work;
    const QString converted =
        convertWithLibreOffice(path, QStringLiteral("fods"), work.path(), failed.error);
    QFile file(converted);
    if (converted.isEmpty() || !file.open(QIODevice::ReadOnly))
        return failed;
    return FlatSheetReader(file.readAll()).read();
}

QString printedText(const QString& path) {
    QTemporaryDir work;
    QString error;
    const QString pdf = convertWithLibreOffice(path, QStringLiteral("pdf"), work.path(), error);
    if (pdf.isEmpty())
        return error;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

QByteArray xlsxPart(const QString& path, const QString& part) {
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile; "
                        "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
         path, part});
    python.waitForFinished(30000);
    return python.readAllStandardOutput();
}
