#pragma once
#include "../db/ServerWait.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <chrono>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace velmora {

// How the program's windows wait for the database server. The command runs on a thread of
// its own; the windows go on repainting, but take no input meanwhile: a click or a key
// starts nothing (a second command is not queued behind the first), it shows the wait at
// once. After two seconds a small window "Čekání na databázový server" says which server
// the program waits for and how long, and offers "Přestat čekat".
class WaitForServer : public QObject, public db::Waiter {
public:
    // `home` is the window the wait shows over when no other window of the program is active.
    explicit WaitForServer(QWidget* home);
    ~WaitForServer() override;

    void wait(const std::shared_future<void>& done, const QString& server,
              const std::function<void()>& stop) override;

    // How long a command may wait before the wait shows (2 s); tests shorten it.
    static void setShowAfter(std::chrono::milliseconds wait);
    // A field whose typing starts no command by itself (its window reads after a pause in
    // typing) takes keys also while a command waits: nothing typed there is lost.
    static void letTypingThrough(QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPanel();
    void updatePanel();
    void stopPressed();
    bool isPanel(QObject* object) const;
    bool isNewModal(QObject* object) const;
    bool endsAPress(QObject* watched, QEvent* event);

    QWidget* m_home;
    QPointer<QDialog> m_panel;
    QPointer<QWidget> m_modalAtStart;
    QLabel* m_text = nullptr;
    QPushButton* m_stop = nullptr;
    QString m_server;
    std::function<void()> m_stopWork;
    QElapsedTimer m_waited;
    Qt::MouseButtons m_heldButtons; // down when the wait began, until released
    QPointer<QWidget> m_focusAtStart;
    bool m_refused = false; // input arrived while waiting
    bool m_stopping = false;
};

} // namespace velmora
