#pragma once
#include <QString>
#include <functional>
#include <vector>

namespace velmora {

// Control values of one window kept between runs in the program's own settings file:
// a section per window, a key per value ("RxSpinEditROKS_Value"), and "FormVersion".
// Values are restored once, when the window is first shown, and stored when it closes.
class FormStorage {
public:
    using Getter = std::function<QString()>;
    // Takes a stored text; a value the control does not accept is ignored.
    using Setter = std::function<void(const QString&)>;

    FormStorage(QString section) : m_section(std::move(section)) {}
    void setFile(const QString& path) { m_file = path; }
    const QString& file() const { return m_file; }
    // `property` as "Control.Property"; stored under "Control_Property".
    void addProperty(const QString& property, Getter get, Setter set);

    void restore();
    // Stores only what was restored, once; throws Error naming the file on failure.
    void store();
    bool restored() const { return m_restored; }

private:
    struct Property {
        QString key;
        Getter get;
        Setter set;
    };
    QString m_section;
    QString m_file;
    std::vector<Property> m_properties;
    bool m_restored = false;
};

} // namespace velmora
