// A whole mail check against the local Dovecot, side by side with curl
// listing the same mailbox. Prints both medians and their ratio.
//
// Takes VELMIO_POP3_PORT from the environment (source scripts/test-env.sh;
// start_test_env), or starts its own Dovecot through the same shell function.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/app_state.h"
#include "mail/mail_check.h"
#include "mail/mail_shell.h"
#include "platform/clock.h"

using namespace velmio;

namespace {

// The shell does nothing, so the check itself is what is measured.
class QuietShell : public MailShell {
public:
    void ShowPicture(int) override {}
    void SayText(const QString& text) override { said = text; }
    void PlayEventSound(int) override {}
    void PlaySoundFile(const QString&) override {}
    int ShowMsg(const QString& text, int) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return 1;
    }
    void UpdateTrayIcon(const QString& suffix, qint16) override { tip = suffix; }
    void SetWindowsTopMost(int) override {}
    bool AlwaysActiveMarked() const override { return false; }
    void SetMailCheckEnabled(bool) override {}
    bool MailCheckEnabled() const override { return true; }
    void SetTimerEnabled(bool) override {}
    void SetBalloonVisible(bool) override {}
    void OpenSettingsDialog() override {}
    QString said;
    QString tip;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Starts a Dovecot of our own with the test environment's shell function.
QProcess* StartOwnDovecot(const QString& folder, quint16* port) {
    // This file lies in bench/ of the source tree.
    const QString script = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../scripts/test-env.sh"));
    auto* shell = new QProcess;
    shell->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEST_ENV_DIR"), folder);
    shell->setProcessEnvironment(env);
    // The shell stays alive holding Dovecot; closing its input ends both.
    shell->start(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral("source '%1' && start_dovecot && echo \"$VELMIO_POP3_PORT\" && read _; stop_dovecot")
                      .arg(script)});
    if (!shell->waitForReadyRead(30000)) return nullptr;
    *port = static_cast<quint16>(shell->readLine().trimmed().toUInt());
    return shell;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = std::max(50, argc > 1 ? atoi(argv[1]) : 50);
    const QString user = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("alice");

    bool ok = false;
    quint16 port = static_cast<quint16>(qEnvironmentVariableIntValue("VELMIO_POP3_PORT", &ok));
    QTemporaryDir ownFolder;
    QProcess* own = nullptr;
    if (!ok || port == 0) {
        QFile::setPermissions(ownFolder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                    QFile::ExeOther);
        own = StartOwnDovecot(ownFolder.path(), &port);
        if (!own || port == 0) {
            std::fprintf(stderr, "no Dovecot: set VELMIO_POP3_PORT or install dovecot-core\n");
            return 1;
        }
    }

    QTemporaryDir programFolder;
    AppState state;
    state.paths = velmio::AppPaths::ProgramFolder(programFolder.path());
    state.settings.Server = QStringLiteral("127.0.0.1");
    state.settings.Port = static_cast<qint16>(port);
    state.settings.LoginName = user;
    state.settings.LoginPass = QStringLiteral("secret");
    state.reactions.of(EventKind::ExistMail) = {Reaction{3, 1, QString(), QStringLiteral("通来てるよ")}};
    state.reactions.of(EventKind::NoMail) = {Reaction{5, 0, QString(), QStringLiteral("来てないよ")}};
    QuietShell shell;
    SystemClock clock;
    MailCheck check(state, shell, clock);

    std::vector<double> ours;
    QEventLoop loop;
    QObject::connect(&check, &MailCheck::SessionEnded, &loop, &QEventLoop::quit);
    for (int i = 0; i < runs + 1; ++i) {
        QElapsedTimer t;
        t.start();
        check.ExecuteMailCheck();
        if (check.SessionOpen()) loop.exec();
        const double s = t.nsecsElapsed() / 1e9;
        if (i > 0) ours.push_back(s);  // the first one warms up
    }

    std::vector<double> curl;
    const QString url = QStringLiteral("pop3://%1:secret@127.0.0.1:%2/").arg(user).arg(port);
    for (int i = 0; i < runs + 1; ++i) {
        QProcess p;
        p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                         QStringLiteral("-w"), QStringLiteral("%{time_total}"), url});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        if (i > 0) curl.push_back(p.readAllStandardOutput().trimmed().toDouble());
    }

    const double a = Median(ours);
    const double b = Median(curl);
    std::printf("mailbox %s, %d checks each, last tip \"%s\"\n", qPrintable(user), runs, qPrintable(shell.tip));
    std::printf("velmio whole check  median %8.3f ms\n", a * 1e3);
    std::printf("curl time_total     median %8.3f ms\n", b * 1e3);
    std::printf("ratio velmio / curl        %8.2f\n", a / b);

    if (own) {
        own->write("\n");
        own->closeWriteChannel();
        own->waitForFinished(10000);
        delete own;
    }
    return 0;
}
