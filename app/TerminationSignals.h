#pragma once

#include <QObject>

#include <memory>

// The requests to end the tool from outside (a kill, a logout, Ctrl+C or Ctrl+\ in the terminal it
// was started from), taken into the event loop: the tool switches a live source off and keeps its
// unsaved data before it ends, which a signal handler itself may not do. A second request while
// the tool is ending ends the process at once. One implementation per platform.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The requests this system sends, for the command line's help: one or two lines ending in a
    // line end.
    static QString helpText();

signals:
    // The first request; its name for the event log (e.g. "SIGTERM").
    void endRequested(const QString& name);

private:
    struct Watch;
    std::unique_ptr<Watch> watch;
};
