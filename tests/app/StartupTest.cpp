/*
 * Tests the start-up sequence and the lock that keeps one copy of the program per data folder. The
 * Scene fixture builds a temporary tree with a program folder holding a settings template and a
 * home folder. It hands Startup fake platform folders, a prompt recorder and an instance check
 * that notes the folder it was asked about. After each run it copies Startup's values back for the
 * assertions. Each test shapes files on disk, runs, then checks the outcome, the recorded messages
 * and what was or was not written. Cases that must act as user 65534, whom the expected messages
 * call nobody, need root and skip otherwise.
 */
#include "session/Startup.h"

#include "FakeFolders.h"
#include "Printers.h"
#include "platform/SingleInstance.h"
#include "store/PasswordScrambler.h"
#include "store/SettingsRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mervantic {
namespace {

// Stands in for the user interface: every failure text and password prompt is kept in order, and
// every password prompt gets `answer`, which stays nullopt (a cancelled box) unless a test sets
// it.
class RecordingPrompts final : public StartupPrompts {
public:
    void showFailure(const QString& text) override { failures << text; }
    std::optional<QString> askRunPassword(const QString& prompt) override {
        prompts << prompt;
        return answer;
    }
    QStringList failures;
    QStringList prompts;
    std::optional<QString> answer;
};

// Creates or truncates the file. A failed open records a fatal failure and, by gtest's rule for
// void helpers, returns only from this function, so the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A program folder with a template, a home folder, and the platform's answers.
class Scene {
public:
    // `root` is the first member, so the temporary folder exists before the body builds paths in
    // it and is removed last. The system folder keeps a trailing separator, and the profile answer
    // is the home folder, so a plain run settles on dataFolder().
    Scene() {
        programFolder = root.filePath(QStringLiteral("program"));
        home = root.filePath(QStringLiteral("home/alice"));
        QDir().mkpath(programFolder);
        QDir().mkpath(home);
        folders.system = root.path() + QStringLiteral("/windows/");
        folders.profile = home;
        // Every scene starts with a valid default template; tests that need another one overwrite
        // it through writeTemplate.
        writeTemplate(SettingsRecord().toBytes());
    }

    void writeTemplate(const QByteArray& bytes) {
        writeFile(programFolder + QStringLiteral("/mervantic.ini"), bytes);
    }

    // A new Startup is built on every call, so one scene can be run several times with changed
    // files or answers. The program folder is passed with a trailing separator. The instance check
    // answers `otherInstance` with an empty second member.
    Startup::Outcome run(bool otherInstance = false) {
        Startup startup({folders, prompts, programFolder + QStringLiteral("/"),
                         [this, otherInstance](const QString& folder) {
                             // This stays empty when Startup stops before reaching the check,
                             // which the refusal test uses to show the lock was never looked at.
                             askedForInstanceAt = folder;
                             return Startup::InstanceCheck{otherInstance, {}};
                         },
                         [] { return true; }});
        const Startup::Outcome outcome = startup.run();
        // The values are copied out while the Startup still exists, so assertions can read them
        // after it is gone.
        values = startup.values();
        return outcome;
    }

    // Matches the real data folder only while the user folder is the home folder, as it is for the
    // profile answer the constructor sets.
    QString dataFolder() const { return home + QStringLiteral("/Application Data/Mervantic"); }

    QTemporaryDir root;
    QString programFolder;
    QString home;
    test::FakeFolders folders;
    RecordingPrompts prompts;
    StartupValues values;
    QString askedForInstanceAt;
};

// Joins Scene to a gtest fixture, so the test bodies use its members directly and each TEST_F gets
// a fresh temporary tree.
class StartupTest : public ::testing::Test, public Scene {};

TEST_F(StartupTest, ANormalStartSettlesTheFoldersAndCopiesTheTemplate) {
    ASSERT_EQ(run(), Startup::Outcome::Run);
    EXPECT_EQ(values.appFolder, programFolder);
    EXPECT_EQ(values.dataFolder, dataFolder());
    EXPECT_EQ(values.settingsFilePath, dataFolder() + QStringLiteral("/mervantic.ini"));
    EXPECT_TRUE(QFile::exists(values.settingsFilePath));
    EXPECT_EQ(values.platformId, 2);
    EXPECT_EQ(values.runPassword, QString());
    EXPECT_EQ(values.themeBackColour, ThemeColour::WindowBackground);
    EXPECT_EQ(values.toolTipTexts.at(1), QStringLiteral("Check For Mail As Configured"));
    EXPECT_EQ(values.toolTipTexts.at(0), QString());
    EXPECT_TRUE(prompts.failures.isEmpty());
    EXPECT_TRUE(prompts.prompts.isEmpty()); // no run password: no input box
}

// The instance is asked for by data folder: a second copy on the same data folder ends silently
// and writes nothing, however it was started.
TEST_F(StartupTest, ASecondInstanceOnTheDataFolderEndsSilently) {
    // With another instance reported, the start ends without a message, and the template was not
    // copied: the instance check comes before anything is written to the data folder.
    EXPECT_EQ(run(true), Startup::Outcome::EndSilently);
    EXPECT_EQ(askedForInstanceAt, dataFolder());
    EXPECT_TRUE(prompts.failures.isEmpty());
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/mervantic.ini")));
}

// The data folder and its files must be the user's alone, as ssh judges its own files: what
// another user made or can change ends the start with a message naming it and its owner, before
// anything is read or written there; what is the user's own but open to others is made private.
TEST_F(StartupTest, ADataFolderOrFileAnotherUserControlsIsRefusedBeforeAnythingIsWritten) {
    // lchown to another user's id fails for anyone but root.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    const auto nobodys = [](const QString& path) {
        // lchown changes the owner of a link itself and not of its target, so a planted link
        // becomes nobody's while the file it points at stays the user's.
        return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
    };
    struct Case {
        const char* name;
        std::function<bool(Scene&)> prepare;
        const char* said; // empty: the start goes on
    } cases[] = {
        {"a shared folder made by another user",
         [&](Scene& scene) {
             // A folder open to everyone and owned by nobody: both the owner and the mode count
             // against it.
             return QDir().mkpath(scene.dataFolder()) &&
                    ::chmod(QFile::encodeName(scene.dataFolder()).constData(), 0777) == 0 &&
                    nobodys(scene.dataFolder());
         },
         "Mervantic Unable To Run: %1 Belongs To Another User (nobody), Not To You"},
        {"a seen file planted as another user's link to the user's file",
         [&](Scene& scene) {
             // The seen file is a link to precious.txt. A start that followed it would read or
             // overwrite the user's file; the loop later checks that the file still holds "mine".
             const QString link = scene.dataFolder() + QStringLiteral("/mervseen.dat");
             return QDir().mkpath(scene.dataFolder()) &&
                    QFile::link(scene.home + QStringLiteral("/precious.txt"), link) &&
                    nobodys(link);
         },
         "Mervantic Unable To Run: %1/mervseen.dat Is A Link Made By Another User (nobody)"},
        {"a lock file of another user",
         [&](Scene& scene) {
             // The content has the three lock lines (process, program, host) in the order the
             // SingleInstance tests write them, so only the owner makes this lock wrong.
             const QString lock = scene.dataFolder() + QStringLiteral("/mervantic.lock");
             writeFile(lock, "1\nmervantic\nhost\n");
             return nobodys(lock);
         },
         "Mervantic Unable To Run: %1/mervantic.lock Belongs To Another User (nobody)"},
        {"a folder of another user holding the data folder",
         [&](Scene& scene) {
             // Here the data folder itself is the user's, and only the folder holding it belongs
             // to nobody.
             return QDir().mkpath(scene.dataFolder()) &&
                    nobodys(scene.home + QStringLiteral("/Application Data"));
         },
         "Mervantic Unable To Run: %1 Lies In A Folder Of Another User (nobody)"},
        {"a lock that is a FIFO",
         [&](Scene& scene) {
             // The FIFO is the user's own and private, so only its file type can end the start.
             return QDir().mkpath(scene.dataFolder()) &&
                    ::mkfifo(
                        QFile::encodeName(scene.dataFolder() + QStringLiteral("/mervantic.lock"))
                            .constData(),
                        0600) == 0;
         },
         "Mervantic Unable To Run: %1/mervantic.lock Is Not A Regular File"},
        {"the user's own folder and file open to everyone",
         [&](Scene& scene) {
             // The only case that must run: the folder and account file are the user's but
             // writable by all, and the checks after the run require them to be made private
             // rather than refused.
             const QString accounts = scene.dataFolder() + QStringLiteral("/mervuser.ini");
             writeFile(accounts, QByteArray());
             return ::chmod(QFile::encodeName(scene.dataFolder()).constData(), 0777) == 0 &&
                    ::chmod(QFile::encodeName(accounts).constData(), 0666) == 0;
         },
         ""},
    };
    // Each case gets its own Scene, so ownership and mode changes from one case never reach the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // The data folder exists before `prepare`, so cases that write straight into it, like the
        // lock file, find their folder.
        QDir().mkpath(scene.dataFolder());
        writeFile(scene.home + QStringLiteral("/precious.txt"), "mine");
        ASSERT_TRUE(c.prepare(scene));
        const Startup::Outcome outcome = scene.run();
        // An empty expected message marks the case that must run.
        if (QByteArrayView(c.said).isEmpty()) {
            EXPECT_EQ(outcome, Startup::Outcome::Run);
            // In Qt's permission flags, 0x0077 covers every group and other bit, so the folder
            // must end up open to its owner only; 0x0022 covers group and other write.
            EXPECT_EQ(QFileInfo(scene.dataFolder()).permissions() & 0x0077, 0);
            EXPECT_EQ(
                QFileInfo(scene.dataFolder() + QStringLiteral("/mervuser.ini")).permissions() &
                    0x0022,
                0);
            continue;
        }
        EXPECT_EQ(outcome, Startup::Outcome::Failed);
        ASSERT_EQ(scene.prompts.failures.size(), 1);
        // Only the start of the message is fixed, after %1 is filled with the data folder; any
        // further detail after it is allowed.
        EXPECT_TRUE(scene.prompts.failures.first().startsWith(
            QString::fromLatin1(c.said).arg(scene.dataFolder())))
            << scene.prompts.failures.first().toStdString();
        EXPECT_TRUE(scene.askedForInstanceAt.isEmpty()); // the lock was not even looked at
        // No settings file was copied, so the refusal came before any write.
        EXPECT_FALSE(QFile::exists(scene.dataFolder() + QStringLiteral("/mervantic.ini")));
        QFile precious(scene.home + QStringLiteral("/precious.txt"));
        ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
        EXPECT_EQ(precious.readAll(), QByteArray("mine"));
    }
}

// The lock is per folder: a second holder on the same folder is turned away, while a holder on
// another folder succeeds.
TEST(SingleInstance, OneHolderPerDataFolderAndADeadHoldersLockIsTakenOver) {
    using Lock = SingleInstance::Lock;
    QTemporaryDir one;
    QTemporaryDir other;
    {
        SingleInstance first;
        SingleInstance second;
        SingleInstance elsewhere;
        EXPECT_EQ(first.acquire(one.path()), Lock::Acquired);
        // The lock lives in the folder passed to acquire, named mervantic.lock, and must give
        // group and others nothing.
        const QFileInfo lock(one.filePath(QStringLiteral("mervantic.lock")));
        EXPECT_TRUE(lock.exists());
        EXPECT_EQ(lock.permissions() & 0x0077, 0); // group and others: nothing
        EXPECT_EQ(second.acquire(one.path()), Lock::HeldByAnother);
        EXPECT_EQ(elsewhere.acquire(other.path()), Lock::Acquired);
    }
    // A lock left by a process that no longer runs, and one cut short by a crash.
    for (const QByteArray& left :
         {"2147483000\nmervantic\n" + QSysInfo::machineHostName().toUtf8() + "\n", QByteArray()}) {
        // Truncating replaces whatever the previous round or holder left.
        QFile stale(one.filePath(QStringLiteral("mervantic.lock")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write(left);
        stale.close();
        SingleInstance next;
        // Each round uses a fresh instance, so the takeover is judged from the file alone.
        EXPECT_EQ(next.acquire(one.path()), Lock::Acquired) << left.toStdString();
    }
}

// Runs a command as another user (nobody) for as long as the test needs it; only root can.
class OtherUsersProcess {
public:
    // setpriv runs the command with real and effective ids 65534 and no extra groups. Waiting for
    // the start makes the process number valid before a test writes it into a lock.
    explicit OtherUsersProcess(const QStringList& command) {
        m_process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"),
                                                               QStringLiteral("--regid=65534"),
                                                               QStringLiteral("--clear-groups")} +
                                                       command);
        m_process.waitForStarted();
    }
    // Killing and reaping the child means no process of the other user outlives the test.
    ~OtherUsersProcess() {
        m_process.kill();
        m_process.waitForFinished();
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess m_process;
};

// A process number that a crash left in the lock and that another user's process has since
// taken is no copy of the program: the lock is taken over, not obeyed.
// A running copy that does not answer (its listener gone) is said as such, never as another
// user's program.
TEST(SingleInstance, ACopyThatDoesNotAnswerIsSaidAsSuch) {
    // The first holder keeps the lock. Removing the socket file named by socketFor leaves a live
    // lock with no listener behind it.
    QTemporaryDir folder;
    SingleInstance first;
    ASSERT_EQ(first.acquire(folder.path()), SingleInstance::Lock::Acquired);
    QLocalServer::removeServer(SingleInstance::socketFor(folder.path()).name);
    SingleInstance second;
    // The lock is still held, so the second start is turned away, and it then fails to reach the
    // holder.
    ASSERT_EQ(second.acquire(folder.path()), SingleInstance::Lock::HeldByAnother);
    EXPECT_FALSE(second.askToShow());
    EXPECT_TRUE(second.askFailure().contains(QStringLiteral("It Does Not Answer At ")))
        << second.askFailure().toStdString();
}

// The lock names a running process on this host that belongs to another user; acquire must still
// take it over, since no copy of the program runs under that number.
TEST(SingleInstance, ALockNamingAnotherUsersProcessIsTakenOver) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    OtherUsersProcess sleeper({QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_GT(sleeper.pid(), 0);
    QTemporaryDir folder;
    QFile lock(folder.filePath(QStringLiteral("mervantic.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(sleeper.pid()) + "\nmervantic\n" +
               QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    SingleInstance instance;
    EXPECT_EQ(instance.acquire(folder.path()), SingleInstance::Lock::Acquired);
}

// The socket that brings the window back is never in a place another user can take: beside the
// private data folder, in the private runtime folder, or abstract with the peer checked. Another
// user who listens there first gets nothing, and the failure to listen is said.
TEST(SingleInstance, AnotherUserCannotTakeTheSocketThatBringsTheWindowBack) {
    // The 120-character folder name makes a socket path beside the folder longer than the 108
    // bytes Linux allows in sun_path, so that place cannot be used.
    QTemporaryDir root;
    const QString deep = root.filePath(QString(120, QLatin1Char('d')));
    ASSERT_TRUE(QDir().mkpath(deep));
    // The caller's runtime folder is saved and unset so the no-runtime case is tested; it is put
    // back at the end.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const SingleInstance::Address address = SingleInstance::socketFor(deep);
    EXPECT_TRUE(address.abstract);
    EXPECT_FALSE(address.name.startsWith(QDir::tempPath()));
    // A runtime folder open only to its owner is set next, and the socket name must then lie under
    // it.
    QTemporaryDir privateRuntime;
    QFile::setPermissions(privateRuntime.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(privateRuntime.path()));
    EXPECT_TRUE(SingleInstance::socketFor(deep).name.startsWith(privateRuntime.path()));
    qunsetenv("XDG_RUNTIME_DIR");

    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    // The other user binds the abstract name first and reports what reaches it through a pipe.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const QByteArray name = address.name.toUtf8();
    // The child plays another user who takes the abstract name before the program can.
    const pid_t thief = ::fork();
    if (thief == 0) {
        ::close(pipeEnds[0]);
        ::alarm(10);
        // The group is dropped first because once the uid is no longer root, setgid would be
        // refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // where{} left sun_path[0] at zero, which marks an abstract name. The name follows without
        // a terminator, and the length counts the offset, that zero byte and the name bytes, so it
        // matches the name SingleInstance uses.
        std::memcpy(where.sun_path + 1, name.constData(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(listener, reinterpret_cast<sockaddr*>(&where), length) != 0 ||
            ::listen(listener, 5) != 0)
            ::_exit(1);
        // "L" is written only after listen succeeds, so the parent knows the name is taken before
        // it acquires.
        if (::write(pipeEnds[1], "L", 1) != 1)
            ::_exit(1);
        // Whatever any client sends is passed up the pipe, so the parent can see whether the
        // program said anything to the thief.
        for (;;) {
            const int peer = ::accept(listener, nullptr, nullptr);
            char received[64];
            const ssize_t got = ::read(peer, received, sizeof received);
            if (got > 0 && ::write(pipeEnds[1], received, static_cast<size_t>(got)) != got)
                ::_exit(1);
            ::close(peer);
        }
    }
    ::close(pipeEnds[1]);
    // The parent has closed its write end, so once the child is killed, reads on the pipe end in
    // end-of-file instead of blocking.
    char ready = 0;
    ASSERT_EQ(::read(pipeEnds[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'L');

    // The lock is taken even though the name is held by the other user; only the listener fails,
    // and that failure is kept as a message.
    SingleInstance owner;
    ASSERT_EQ(owner.acquire(deep), SingleInstance::Lock::Acquired);
    EXPECT_TRUE(owner.listenFailure().startsWith(
        QStringLiteral("A later start cannot bring this window back")))
        << owner.listenFailure().toStdString();
    SingleInstance second;
    ASSERT_EQ(second.acquire(deep), SingleInstance::Lock::HeldByAnother);
    // askToShow refuses to talk to a listener that is not this user, and it reports where the
    // other user's program answered.
    EXPECT_FALSE(second.askToShow()); // the thief is not this user: nothing is sent to it
    // The start that could not bring the window back says why, rather than end without a word.
    EXPECT_TRUE(second.askFailure().contains(QStringLiteral("Another User's Program Answers At ") +
                                             address.name))
        << second.askFailure().toStdString();
    ::kill(thief, SIGKILL);
    ::waitpid(thief, nullptr, 0);
    char received[64];
    // A zero return means end-of-file with no bytes after "L", proving the second start sent
    // nothing to the other user's listener.
    EXPECT_EQ(::read(pipeEnds[0], received, sizeof received), 0); // nothing after "ready"
    ::close(pipeEnds[0]);
    // The variable is restored only if it held a value before the test.
    if (!runtime.isEmpty())
        qputenv("XDG_RUNTIME_DIR", runtime);
}

// One row of the template table: how to spoil the template, and the outcome expected.
struct TemplateCase {
    const char* name;
    std::function<void(Scene&)> prepare;
    Startup::Outcome outcome;
};

// 299 and 300 bytes bracket the smallest template allowed, and a folder under the template's name
// fails like a missing file, with the same message.
TEST_F(StartupTest, TheTemplateMustBeThereAndAtLeast300Bytes) {
    const QString failure =
        QStringLiteral("Mervantic Unable To Run: No App Data\\App\\Ini File, Error Copying It");
    const std::vector<TemplateCase> cases = {
        {"missing",
         [](Scene& t) { QFile::remove(t.programFolder + QStringLiteral("/mervantic.ini")); },
         Startup::Outcome::Failed},
        {"299 bytes", [](Scene& t) { t.writeTemplate(QByteArray(299, '\0')); },
         Startup::Outcome::Failed},
        {"300 bytes", [](Scene& t) { t.writeTemplate(QByteArray(300, '\0')); },
         Startup::Outcome::Run},
        {"a folder of that name",
         [](Scene& t) {
             QFile::remove(t.programFolder + QStringLiteral("/mervantic.ini"));
             QDir().mkpath(t.programFolder + QStringLiteral("/mervantic.ini"));
         },
         Startup::Outcome::Failed},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene fresh;
        c.prepare(fresh);
        EXPECT_EQ(fresh.run(), c.outcome);
        if (c.outcome == Startup::Outcome::Failed)
            EXPECT_EQ(fresh.prompts.failures, QStringList{failure});
        else
            EXPECT_EQ(QFileInfo(fresh.values.settingsFilePath).size(), 300);
    }
}

// A settings file already in the data folder is kept, so its 77 survives the start. A template
// that is too short still fails the next start, because the template is checked on every start.
TEST_F(StartupTest, AnExistingSettingsFileIsKeptButTheTemplateIsStillRequired) {
    QDir().mkpath(dataFolder());
    SettingsRecord mine;
    mine.recheckMinutes = 77;
    writeFile(dataFolder() + QStringLiteral("/mervantic.ini"), mine.toBytes());
    ASSERT_EQ(run(), Startup::Outcome::Run);
    EXPECT_EQ(SettingsFile::read(values.settingsFilePath)->recheckMinutes, 77);

    writeTemplate(QByteArray(299, '\0'));
    EXPECT_EQ(run(), Startup::Outcome::Failed);
}

// A folder where the settings file should be gets its own message naming the path, not the
// template error.
TEST_F(StartupTest, ASettingsFileThatIsAFolderIsNamedAsSuch) {
    const QString settings = dataFolder() + QStringLiteral("/mervantic.ini");
    QDir().mkpath(settings);
    EXPECT_EQ(run(), Startup::Outcome::Failed);
    ASSERT_EQ(prompts.failures.size(), 1);
    EXPECT_EQ(prompts.failures.first(),
              QStringLiteral("Mervantic Unable To Run: ") + settings +
                  QStringLiteral(" Is A Folder, Not The Settings File: Remove Or Rename It"));
}

// A data file must be a file, or a link to one (people keep their files under a dotfile
// manager): a FIFO would block the start for ever, a device would be read until memory ran out.
TEST_F(StartupTest, ADataFileThatIsNotAFileEndsTheStartNamingIt) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const QString& path)> make;
        bool runs;
    };
    // Reading from /dev/zero never ends and a FIFO with no writer blocks, so both must be refused.
    // A link to a regular file is followed and accepted.
    const Case cases[] = {
        {"the account file a FIFO", "mervuser.ini",
         [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }, false},
        {"the settings file a link to /dev/zero", "mervantic.ini",
         [](const QString& path) { QFile::link(QStringLiteral("/dev/zero"), path); }, false},
        {"the seen memory a FIFO", "mervseen.dat",
         [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }, false},
        {"the account file a link to a file", "mervuser.ini",
         [](const QString& path) {
             const QString kept = path + QStringLiteral(".kept");
             writeFile(kept, QByteArray(454, ' '));
             QFile::link(kept, path);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene fresh;
        QDir().mkpath(fresh.dataFolder());
        // Each case puts its odd file at the exact path Startup uses in the data folder.
        const QString path = fresh.dataFolder() + QLatin1Char('/') + QLatin1String(c.file);
        c.make(path);
        EXPECT_EQ(fresh.run(), c.runs ? Startup::Outcome::Run : Startup::Outcome::Failed);
        if (!c.runs) {
            EXPECT_EQ(fresh.prompts.failures,
                      QStringList{QStringLiteral("Mervantic Unable To Run: ") + path +
                                  QStringLiteral(" Is Not A Regular File: Remove Or Rename It")});
        }
    }
}

// The program folder is root/program, so the template is found at share/mervantic under the
// program folder's parent.
TEST_F(StartupTest, TheTemplateIsFoundInShareWhenItIsNotBesideTheProgram) {
    // Installed as bin/mervantic with share/mervantic/mervantic.ini.
    QFile::remove(programFolder + QStringLiteral("/mervantic.ini"));
    const QString share = root.filePath(QStringLiteral("share/mervantic"));
    QDir().mkpath(share);
    SettingsRecord shipped;
    shipped.recheckMinutes = 42;
    writeFile(share + QStringLiteral("/mervantic.ini"), shipped.toBytes());
    ASSERT_EQ(run(), Startup::Outcome::Run);
    EXPECT_EQ(SettingsFile::read(values.settingsFilePath)->recheckMinutes, 42);
}

// The stored password has two trailing blanks. The typed text must equal it with those blanks
// dropped: case counts, and one extra blank fails.
TEST_F(StartupTest, TheRunPasswordMustBeEnteredExactly) {
    SettingsRecord locked;
    locked.runPasswordScrambled = PasswordScrambler::scrambleChunk(QStringLiteral("Open Sesame  "));
    writeTemplate(locked.toBytes());
    struct Entry {
        std::optional<QString> typed;
        Startup::Outcome outcome;
    };
    const Entry entries[] = {
        {QStringLiteral("Open Sesame"), Startup::Outcome::Run}, // stored with blanks, asked without
        {QStringLiteral("open sesame"), Startup::Outcome::EndSilently},
        {QStringLiteral("Open Sesame "), Startup::Outcome::EndSilently},
        {QString(), Startup::Outcome::EndSilently},
        {std::nullopt, Startup::Outcome::EndSilently}, // cancelled
    };
    for (const Entry& e : entries) {
        prompts.answer = e.typed;
        // Prompts are cleared so each run is counted alone. Failures are not cleared, but no entry
        // may add one, since a wrong, empty or cancelled answer ends silently.
        prompts.prompts.clear();
        EXPECT_EQ(run(), e.outcome) << e.typed.value_or(QStringLiteral("<cancel>")).toStdString();
        EXPECT_EQ(prompts.prompts, QStringList{QStringLiteral("Enter Your Password In The Box.")});
        EXPECT_TRUE(prompts.failures.isEmpty());
    }
    // The last run was cancelled, so this value is the stored password with its blanks dropped,
    // not anything that was typed.
    EXPECT_EQ(values.runPassword, QStringLiteral("Open Sesame"));
}

// A file named like the application data folder blocks making it, and the message names the path
// that could not be made.
TEST_F(StartupTest, ADataFolderThatCannotBeMadeStopsWithItsPath) {
    // A file where the application data folder should be.
    writeFile(home + QStringLiteral("/Application Data"), "in the way");
    EXPECT_EQ(run(), Startup::Outcome::Failed);
    EXPECT_EQ(prompts.failures,
              QStringList{QStringLiteral("Mervantic Unable To Run: ") + home +
                          QStringLiteral("/Application Data Dir, or Error Creating It")});

    // A fresh scene is used because the first one's home already has the blocking file at the
    // upper level.
    Scene inner;
    QDir().mkpath(inner.home + QStringLiteral("/Application Data"));
    writeFile(inner.home + QStringLiteral("/Application Data/Mervantic"), "in the way");
    EXPECT_EQ(inner.run(), Startup::Outcome::Failed);
    EXPECT_EQ(inner.prompts.failures,
              QStringList{QStringLiteral("Mervantic Unable To Run: ") + inner.dataFolder() +
                          QStringLiteral(" Dir, or Error Creating It")});
}

// One row of the user-folder table: how to prepare the platform answers, and the user folder or
// failure expected.
struct ChainCase {
    const char* name;
    std::function<void(Scene&)> prepare;
    // The user folder the data folder lies in; empty: start-up fails with `failure`.
    std::function<QString(Scene&)> userFolder;
    QString failure;
};

// With the default family, the profile answer is used first. Without it, the drive's Documents And
// Settings folder for the user name is used if it exists, then the default profile. Family 1
// builds the profile under the system folder instead.
TEST_F(StartupTest, TheUserFolderIsFoundByTheFallbackChainOfEachFamily) {
    const QString noUserFolder =
        QStringLiteral("Mervantic Unable To Run: App Start-Up, Error Geting Your XP-NT User Dir, "
                       "Then Default User Dir");
    const std::vector<ChainCase> cases = {
        {"multi-user: the profile folder, its trailing separator dropped",
         [](Scene& t) { t.folders.profile = t.home + QStringLiteral("/"); },
         [](Scene& t) { return t.home; },
         {}},
        {"multi-user, no profile query: the constructed folder when it exists",
         [](Scene& t) {
             t.folders.profile.reset();
             t.folders.drive = t.root.path() + QStringLiteral("/");
             // The name in this path matches the name the fake folders give by default, so only
             // this folder's existence selects this case.
             QDir().mkpath(t.root.path() + QStringLiteral("/Documents And Settings/alice"));
         },
         [](Scene& t) { return t.root.path() + QStringLiteral("/Documents And Settings/alice"); },
         {}},
        {"multi-user, no profile query, no such folder: the default profile",
         [](Scene& t) {
             t.folders.profile.reset();
             t.folders.defaultProfile = t.root.path() + QStringLiteral("/default/");
             QDir().mkpath(t.root.path() + QStringLiteral("/default"));
         },
         [](Scene& t) { return t.root.path() + QStringLiteral("/default"); },
         {}},
        {"multi-user, no profile query and no user name: the default profile",
         [](Scene& t) {
             t.folders.profile.reset();
             t.folders.name.reset();
             t.folders.defaultProfile = t.root.path() + QStringLiteral("/default");
             QDir().mkpath(t.root.path() + QStringLiteral("/default"));
         },
         [](Scene& t) { return t.root.path() + QStringLiteral("/default"); },
         {}},
        {"multi-user, nothing found",
         [](Scene& t) {
             t.folders.profile.reset();
             t.folders.defaultProfile = t.root.path() + QStringLiteral("/no-such-folder");
         },
         {},
         noUserFolder},
        {"multi-user, no default profile query either",
         [](Scene& t) { t.folders.profile.reset(); },
         {},
         noUserFolder},
        {"single-user: the profile under the system folder, made when missing",
         [](Scene& t) { t.folders.family = 1; },
         [](Scene& t) { return t.root.path() + QStringLiteral("/windows/Profiles/alice"); },
         {}},
        {"single-user without a user name: the default user",
         [](Scene& t) {
             t.folders.family = 1;
             // The name is cut at its first NUL, leaving it empty, so the default user folder is
             // used.
             t.folders.name = QString(QChar(0)) + QStringLiteral("junk");
         },
         [](Scene& t) { return t.root.path() + QStringLiteral("/windows/Profiles/Default User"); },
         {}},
        {"single-user whose name query fails",
         [](Scene& t) {
             t.folders.family = 1;
             t.folders.name.reset();
         },
         {},
         QStringLiteral("Mervantic Unable To Run: Error Getting 95-98 Username")},
        {"single-user whose profiles folder cannot be made",
         [](Scene& t) {
             t.folders.family = 1;
             QDir().mkpath(t.root.path() + QStringLiteral("/windows"));
             // A file named Profiles makes the profiles folder impossible to create.
             writeFile(t.root.path() + QStringLiteral("/windows/Profiles"), "in the way");
         },
         {},
         QStringLiteral("Mervantic Unable To Run: ") +
             QStringLiteral("%1/windows/Profiles Dir, or Error Creating It")},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene t;
        c.prepare(t);
        const Startup::Outcome outcome = t.run();
        if (c.userFolder) {
            ASSERT_EQ(outcome, Startup::Outcome::Run)
                << t.prompts.failures.join(u'\n').toStdString();
            EXPECT_EQ(t.values.dataFolder,
                      c.userFolder(t) + QStringLiteral("/Application Data/Mervantic"));
            // The chosen data folder must also have been created.
            EXPECT_TRUE(QFileInfo(t.values.dataFolder).isDir());
        } else {
            EXPECT_EQ(outcome, Startup::Outcome::Failed);
            // The %1 in the expected text is replaced with the temporary root, which is only known
            // inside the loop.
            EXPECT_EQ(t.prompts.failures,
                      QStringList{QString(c.failure).replace(QStringLiteral("%1"), t.root.path())});
        }
    }
}

TEST_F(StartupTest, AProgramFolderAtTheRootStillJoinsFileNamesCleanly) {
    // The root folder gives an empty app folder, so joining "/" and a file name yields
    // "/mervantic.ini" rather than a doubled separator.
    EXPECT_EQ(Startup::appFolderFrom(QStringLiteral("/")), QString());
    EXPECT_EQ(Startup::appFolderFrom(QStringLiteral("/opt/mervantic/")),
              QStringLiteral("/opt/mervantic"));
    // cutAtNul keeps what comes before the first NUL and drops the rest.
    EXPECT_EQ(Startup::cutAtNul(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")),
              QStringLiteral("ab"));
}

} // namespace
} // namespace mervantic
