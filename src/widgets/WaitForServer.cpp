#include "WaitForServer.h"

#include "WaitCursor.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace velmora {
namespace {

// An answer within this time is waited for without the event loop: a window
// that does not repaint for so short a time still looks alive.
constexpr std::chrono::milliseconds blockingWait{100};
std::chrono::milliseconds showAfter{2000};

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

bool isPress(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
           type == QEvent::KeyPress || type == QEvent::TouchBegin;
}

const char* const typingProperty = "velmoraTypingDuringWait";

// A key typed into a field that starts no command by itself: its text is kept, and what the
// field does with it waits for the pause in typing. Keys that would end a dialog, move the
// focus on or open a menu are held back like any other input.
bool isTyping(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    if (!watched->isWidgetType() || !watched->property(typingProperty).toBool())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_F4: // the date field's calendar
        return false;
    default:
        return !(key->modifiers() & Qt::AltModifier);
    }
}

// The window a wait shows over: the dialog in front, which would otherwise block the
// wait's own window.
QWidget* frontWindow(QWidget* home) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    return home;
}

} // namespace

WaitForServer::WaitForServer(QWidget* home) : QObject(home), m_home(home) {}

WaitForServer::~WaitForServer() { delete m_panel; }

void WaitForServer::setShowAfter(std::chrono::milliseconds wait) { showAfter = wait; }

void WaitForServer::letTypingThrough(QWidget* field) { field->setProperty(typingProperty, true); }

void WaitForServer::wait(const std::shared_future<void>& done, const QString& server,
                         const std::function<void()>& stop) {
    if (done.wait_for(blockingWait) == std::future_status::ready)
        return;
    const WaitCursor cursor;
    m_server = server;
    m_stopWork = stop;
    m_refused = false;
    m_stopping = false;
    m_waited.start();
    m_modalAtStart = QApplication::activeModalWidget();
    // The press that started the command was delivered; its release must be too, or a
    // button or a spin box's arrow would stay down and go on repeating.
    m_heldButtons = QGuiApplication::mouseButtons();
    m_focusAtStart = QApplication::focusWidget();
    qApp->installEventFilter(this);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            loop.quit();
        else if (m_panel || m_waited.elapsed() + blockingWait.count() >= showAfter.count())
            showPanel();
    });
    tick.start();
    loop.exec();
    if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // The program is quitting, which ends every event loop: the command is stopped and
        // its end, which comes within seconds then, waited for here.
        stopPressed();
        done.wait();
    }
    qApp->removeEventFilter(this);
    delete m_panel;
    m_stopWork = nullptr;
}

void WaitForServer::showPanel() {
    if (!m_panel) {
        m_panel = new QDialog(frontWindow(m_home));
        m_panel->setObjectName(QStringLiteral("CekaniNaServer"));
        m_panel->setWindowTitle(QStringLiteral("Čekání na databázový server"));
        m_panel->setAccessibleName(QStringLiteral("Čekání na databázový server"));
        m_text = new QLabel(m_panel);
        m_text->setObjectName(QStringLiteral("lblCekani"));
        m_text->setWordWrap(true);
        m_text->setMinimumWidth(360);
        m_stop = new QPushButton(QStringLiteral("Přestat čekat"), m_panel);
        m_stop->setObjectName(QStringLiteral("btnPrestatCekat"));
        m_stop->setAccessibleName(QStringLiteral("Přestat čekat"));
        m_stop->setEnabled(bool(m_stopWork));
        auto* layout = new QVBoxLayout(m_panel);
        layout->addWidget(m_text);
        layout->addWidget(m_stop, 0, Qt::AlignRight);
        connect(m_stop, &QPushButton::clicked, this, [this] { stopPressed(); });
        // Closing the small window (its cross, Esc) stops the wait as the button does.
        connect(m_panel, &QDialog::rejected, this, [this] { stopPressed(); });
        // The wait cursor would hide where the button can be pressed.
        QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
        updatePanel();
        m_panel->show();
        m_stop->setFocus();
    }
    if (!m_panel->isVisible())
        m_panel->show(); // closed by its cross while the stop takes its time
    updatePanel();
}

void WaitForServer::updatePanel() {
    QString text;
    if (m_stopping)
        text = QStringLiteral("Přestávám čekat na databázový server %1…").arg(m_server);
    else
        text = QStringLiteral("Čekám na odpověď databázového serveru %1 (%2 s)…")
                   .arg(m_server)
                   .arg(m_waited.elapsed() / 1000 + 1);
    if (m_refused && !m_stopping)
        text += QStringLiteral("\nDalší příkaz lze spustit, až server odpoví nebo až čekání "
                               "přerušíte.");
    if (m_text->text() != text)
        m_text->setText(text);
}

void WaitForServer::stopPressed() {
    if (m_stopping || !m_stopWork)
        return;
    m_stopping = true;
    if (m_panel) {
        m_stop->setEnabled(false);
        updatePanel();
    }
    m_stopWork();
}

bool WaitForServer::isPanel(QObject* object) const {
    if (!m_panel || !object)
        return false;
    if (object->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(object);
        return widget == m_panel || m_panel->isAncestorOf(widget);
    }
    return object == m_panel->windowHandle();
}

// A box that something opened during the wait (an error of a timer's work) takes input, or
// nobody could close it, nor reach the wait's own window behind it.
bool WaitForServer::isNewModal(QObject* object) const {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == m_modalAtStart || modal == m_panel || !object)
        return false;
    if (object->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(object);
        return widget == modal || modal->isAncestorOf(widget);
    }
    return object == modal->windowHandle();
}

// A release ends a press, and a press held back was never seen by the control: a release
// starts nothing, but holding it back would leave the control pressed. A mouse button's
// release reaches the window first, then the control: once there, it is done with. A key's
// goes to the control that had the focus when the wait began, where the key was pressed.
bool WaitForServer::endsAPress(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (!(m_heldButtons & button))
            return false;
        if (watched->isWidgetType())
            m_heldButtons &= ~button;
        return true;
    }
    return event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat() &&
           watched == m_focusAtStart;
}

bool WaitForServer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Close && event->spontaneous() && !isPanel(watched)) {
        event->ignore(); // a window closed while its command waits would lose what it shows
        return true;
    }
    if (!isInput(type) || isPanel(watched) || isNewModal(watched) || endsAPress(watched, event) ||
        isTyping(watched, event))
        return false;
    if (isPress(type) && !m_refused) {
        m_refused = true;
        showPanel();
    }
    return true;
}

} // namespace velmora
