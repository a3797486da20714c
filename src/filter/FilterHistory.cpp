#include "FilterHistory.h"

#include "../services/TextLines.h"

#include <QFile>

namespace velmora {
namespace {

const QString noFilter = QStringLiteral("Žádný filtr");

struct HistoryFile {
    QString path;
    bool exists = false;
    QStringList lines;
};

HistoryFile load(const QString& path) {
    HistoryFile history{path, QFile::exists(path), {}};
    if (history.exists)
        history.lines = readLines(path);
    return history;
}

// Writes both files or neither: when the second cannot be written, the first gets back
// what it held, so the two histories never disagree about the steps.
void saveBoth(const HistoryFile& filter, const QStringList& filterLines, const HistoryFile& text,
              const QStringList& textLines) {
    writeLines(filter.path, filterLines);
    try {
        writeLines(text.path, textLines);
    } catch (...) {
        try {
            if (filter.exists)
                writeLines(filter.path, filter.lines);
            else
                QFile::remove(filter.path);
        } catch (...) {
        }
        throw;
    }
}

} // namespace

QString filterFilePath(const QString& key) { return key + QStringLiteral(".Fi_"); }
QString filterTextPath(const QString& key) { return key + QStringLiteral(".Te_"); }

void PridejFiltr(const QString& key, const QString& fragment, const QString& text) {
    const HistoryFile filters = load(filterFilePath(key));
    const HistoryFile texts = load(filterTextPath(key));
    saveBoth(filters, filters.lines + QStringList{fragment}, texts,
             texts.lines + QStringList{text});
}

void SmazFiltr(const QString& key, QString& fragment, QString& text) {
    const HistoryFile filters = load(filterFilePath(key));
    const HistoryFile texts = load(filterTextPath(key));
    saveBoth(filters, {}, texts, {});
    fragment.clear();
    text = noFilter;
}

void ZpetFiltr(const QString& key, QString& fragment, QString& text) {
    HistoryFile filters = load(filterFilePath(key));
    HistoryFile texts = load(filterTextPath(key));
    // Each file steps back on its own: the new last line, when one is left.
    const auto stepBack = [](QStringList lines) {
        if (lines.size() >= 2)
            lines.removeLast();
        else
            lines.clear();
        return lines;
    };
    const QStringList filterLines = stepBack(filters.lines);
    const QStringList textLines = stepBack(texts.lines);
    if (filters.exists && texts.exists)
        saveBoth(filters, filterLines, texts, textLines);
    else if (filters.exists)
        writeLines(filters.path, filterLines);
    else if (texts.exists)
        writeLines(texts.path, textLines);
    fragment = filters.lines.size() >= 2 ? filterLines.last() : QString();
    text = texts.lines.size() >= 2 ? textLines.last() : noFilter;
}

} // namespace velmora
