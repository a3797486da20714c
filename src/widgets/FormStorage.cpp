#include "FormStorage.h"

#include "../services/IniFile.h"
#include "../services/XProcs.h"
#include "ErrorReport.h"

#include <QEvent>
#include <QWidget>

namespace velmora {

FormStorage::FormStorage(QWidget* window, QString section) : m_section(std::move(section)) {
    window->installEventFilter(this);
}

FormStorage::~FormStorage() {
    reportErrors([this] { store(); });
}

bool FormStorage::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        reportErrors([this] { restore(); });
    }
    return false;
}

void FormStorage::addProperty(const QString& property, Getter get, Setter set) {
    QString key = property;
    key.replace(u'.', u'_');
    m_properties.push_back({key, std::move(get), std::move(set)});
}

void FormStorage::restore() {
    const IniFile ini(m_file);
    bool numeric = false;
    const int version = ini.read(m_section, QStringLiteral("FormVersion"), QStringLiteral("0"))
                            .trimmed()
                            .toInt(&numeric);
    m_restored = true;
    if (numeric && version < 0)
        return;
    const QString absent = QStringLiteral("\x01absent");
    for (const Property& property : m_properties) {
        const QString value = ini.read(m_section, property.key, absent);
        if (value != absent)
            property.set(strTrimControls(value));
    }
}

void FormStorage::store() {
    if (!m_restored)
        return;
    m_restored = false; // whatever happens, a window stores once
    QList<QPair<QString, QString>> values{{QStringLiteral("FormVersion"), QStringLiteral("0")}};
    for (const Property& property : m_properties)
        values.append({property.key, property.get()});
    IniFile(m_file).write(m_section, values);
}

} // namespace velmora
