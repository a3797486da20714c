#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

namespace velmora {

// Control values of one window kept between runs in the program's own settings file:
// a section per window, a key per value ("RxSpinEditROKS_Value"), and "FormVersion".
// Values are restored by themselves when the window is first shown, before the window's
// own show handler; the window stores them when it closes, and at the latest when it is
// destroyed.
class FormStorage : public QObject {
public:
    using Getter = std::function<QString()>;
    // Takes a stored text; a value the control does not accept is ignored.
    using Setter = std::function<void(const QString&)>;

    // `section` is the window's class name.
    FormStorage(QWidget* window, QString section);
    ~FormStorage() override;
    void setFile(const QString& path) { m_file = path; }
    const QString& file() const { return m_file; }
    // `property` as "Control.Property"; stored under "Control_Property".
    void addProperty(const QString& property, Getter get, Setter set);

    void restore();
    // Stores only what was restored, once; throws Error naming the file on failure.
    void store();
    bool restored() const { return m_restored; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    bool m_shown = false;
};

} // namespace velmora
