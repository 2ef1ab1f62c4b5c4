/*
 * Installs one handler for SIGTERM, SIGHUP and SIGINT that only writes the signal number as a byte
 * into a socket pair. A socket notifier on the other end reads those bytes on context's event loop
 * and calls the handler there.
 */
#include "Termination.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pictavia {

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onSignal(int number) {
    // errno is saved and restored because the write may change it under the code the signal
    // interrupted.
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void OnTerminationSignals(QObject* context, std::function<void()> handler) {
    static bool installed = false;
    static QPointer<QSocketNotifier> notifier;
    if (!installed) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(number, &action, nullptr);
        installed = true;
    }
    // Deleting the previous notifier drops the earlier handler; QPointer reads null if context
    // already took it down, and deleting null does nothing.
    delete notifier.data();
    notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler] {
        char bytes[16];
        // Reads until the non-blocking socket is empty, so several pending signals lead to a
        // single handler call.
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        handler();
    });
}

} // namespace pictavia
