// Opening an address: a failure is told (on a later turn), a success is not; the desktop's own
// opener, xdg-open, is run without a shell and its exit status read; without it a web address
// goes to a browser found by the app itself, and without either the address cannot be opened,
// with nothing written to the terminal (Qt's own opener is never asked).
#include "platform/foundation/LinkOpener.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

// PATH, BROWSER and DEFAULT_BROWSER as a test sets them, put back afterwards.
struct Environment {
    QByteArray path = qgetenv("PATH");
    std::optional<QByteArray> browser = qEnvironmentVariableIsSet("BROWSER") ? std::optional(qgetenv("BROWSER")) : std::nullopt;
    std::optional<QByteArray> defaultBrowser =
        qEnvironmentVariableIsSet("DEFAULT_BROWSER") ? std::optional(qgetenv("DEFAULT_BROWSER")) : std::nullopt;
    Environment(const QString& onlyFolder)
    {
        qputenv("PATH", onlyFolder.toUtf8());
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    ~Environment()
    {
        qputenv("PATH", path);
        browser ? qputenv("BROWSER", *browser) : qunsetenv("BROWSER");
        defaultBrowser ? qputenv("DEFAULT_BROWSER", *defaultBrowser) : qunsetenv("DEFAULT_BROWSER");
    }
};

// An xdg-open of the test's own in `folder`: it writes its arguments, one a line, beside itself
// and ends with `status` (3: a tool it needs is missing, 4: no program took the address).
void fakeXdgOpen(const QString& folder, int status)
{
    QFile f(folder + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\nexit %1\n")
                .arg(status)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A program of the test's own named `name` in `folder` that writes its arguments, one a line,
// beside itself (`name`.args) and ends with 0.
void fakeProgram(const QString& folder, const QString& name)
{
    QFile f(folder + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\nexit 0\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString argumentsOf(const QString& folder, const QString& name)
{
    QFile args(folder + u'/' + name + QStringLiteral(".args"));
    return args.open(QIODevice::ReadOnly) ? QString::fromUtf8(args.readAll()) : QString();
}

// Runs the system launcher on `url` and waits for its answer; nothing when it gave none.
std::optional<bool> launch(const QUrl& url)
{
    std::optional<bool> answer;
    LinkOpener::systemLauncher()(url, [&answer](bool opened) { answer = opened; });
    waitUntil([&] { return answer.has_value(); }, 10000);
    return answer;
}

}  // namespace

TEST(LinkOpener, AFailureIsToldOnALaterTurnASuccessIsNot)
{
    std::optional<bool> result;
    QList<QUrl> asked;
    LinkOpener opener([&](const QUrl& url, std::function<void(bool)> done) {
        asked << url;
        done(*result);
    });
    QSignalSpy failed(&opener, &LinkOpener::openFailed);
    const QUrl page(QStringLiteral("https://example.org/privacy"));

    result = true;
    opener.open(page);
    QCoreApplication::processEvents();
    EXPECT_EQ(failed.count(), 0);

    result = false;
    opener.open(page);
    EXPECT_EQ(failed.count(), 0) << "told before the caller's turn ended";
    ASSERT_TRUE(failed.wait(2000));
    EXPECT_EQ(failed.first().first().toUrl(), page);
    EXPECT_EQ(asked, (QList<QUrl>{page, page}));
}

// A failure told after the opener has gone reaches no one.
TEST(LinkOpener, ALateAnswerAfterTheOpenerWentIsDropped)
{
    std::function<void(bool)> later;
    auto opener = std::make_unique<LinkOpener>([&](const QUrl&, std::function<void(bool)> done) { later = std::move(done); });
    opener->open(QUrl(QStringLiteral("https://example.org")));
    opener.reset();
    ASSERT_TRUE(later);
    later(false);
    QCoreApplication::processEvents();
}

TEST(LinkOpener, TheCopyableTextIsTheMailAddressOrTheWholeAddress)
{
    EXPECT_EQ(LinkOpener::copyableText(QUrl(QStringLiteral("mailto:support@example.org"))), "support@example.org");
    EXPECT_EQ(LinkOpener::copyableText(QUrl(QStringLiteral("https://example.org/a/releases/?x=1"))),
              "https://example.org/a/releases/?x=1");
}

// The desktop's opener is xdg-open, given the address as its one argument; its exit status
// says whether a program took it.
TEST(LinkOpener, XdgOpensExitStatusSaysWhetherTheAddressWasOpened)
{
    const struct {
        int status;
        bool opened;
    } cases[] = {{0, true}, {3, false}, {4, false}};
    const QUrl page(QStringLiteral("https://example.org/releases/?a=1&b=two words"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        QTemporaryDir bin;
        fakeXdgOpen(bin.path(), c.status);
        Environment env(bin.path() + QStringLiteral(":/usr/bin:/bin"));
        EXPECT_EQ(launch(page), std::optional<bool>(c.opened));
        QFile args(bin.filePath(QStringLiteral("xdg-open.args")));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(args.readAll()), page.toString(QUrl::FullyEncoded) + u'\n');
    }
}

// No xdg-open and no browser anywhere on PATH (as on a fresh system without a desktop): the
// address cannot be opened, and the opener tells so; nothing else is written to the terminal
// (the app's own message window says it).
TEST(LinkOpener, WithoutXdgOpenOrABrowserTheAddressCannotBeOpened)
{
    QTemporaryDir empty;
    Environment env(empty.path());
    LogCapture log;
    EXPECT_EQ(launch(QUrl(QStringLiteral("https://example.org/privacy"))), std::optional<bool>(false));
    EXPECT_EQ(launch(QUrl(QStringLiteral("mailto:support@example.org"))), std::optional<bool>(false));
    for (const LogCapture::Line& line : log.lines())
        ADD_FAILURE() << "logged: [" << line.category.constData() << "] " << line.message.toStdString();

    LinkOpener opener;
    QSignalSpy failed(&opener, &LinkOpener::openFailed);
    opener.open(QUrl(QStringLiteral("https://example.org/privacy")));
    EXPECT_TRUE(failed.wait(2000));
}

// Without xdg-open a web address goes to the browser the user named, or to the system's: the
// first of $DEFAULT_BROWSER, $BROWSER's commands, x-www-browser, … that exists; "%s" in a
// command stands for the address. A mail address has no opener then.
TEST(LinkOpener, WithoutXdgOpenTheBrowserIsFoundByTheAppItself)
{
    const QUrl page(QStringLiteral("https://example.org/releases/?a=1&b=two words"));
    const QString address = page.toString(QUrl::FullyEncoded);
    QTemporaryDir bin;
    for (const char* name : {"named-browser", "x-www-browser", "firefox"})
        fakeProgram(bin.path(), QString::fromLatin1(name));
    const QString named = bin.filePath(QStringLiteral("named-browser"));
    const struct {
        const char* defaultBrowser;
        const char* browser;
        QStringList command;
    } cases[] = {
        {nullptr, nullptr, {bin.filePath(QStringLiteral("x-www-browser")), address}},
        {nullptr, "missing-browser:named-browser --new-tab %s", {named, "--new-tab", address}},
        {"named-browser", "firefox", {named, address}},
        {"", "  ", {bin.filePath(QStringLiteral("x-www-browser")), address}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.defaultBrowser ? c.defaultBrowser : "-") + " / " + (c.browser ? c.browser : "-"));
        Environment env(bin.path());
        if (c.defaultBrowser)
            qputenv("DEFAULT_BROWSER", c.defaultBrowser);
        if (c.browser)
            qputenv("BROWSER", c.browser);
        EXPECT_EQ(LinkOpener::browserCommand(page), std::optional<QStringList>(c.command));
        EXPECT_FALSE(LinkOpener::browserCommand(QUrl(QStringLiteral("mailto:support@example.org"))));
    }

    // Run as the opener: the browser is given the address and its exit status says it was opened.
    Environment env(bin.path());
    qputenv("BROWSER", "named-browser");
    LogCapture log;
    EXPECT_EQ(launch(page), std::optional<bool>(true));
    EXPECT_EQ(argumentsOf(bin.path(), QStringLiteral("named-browser")), address + u'\n');
    EXPECT_EQ(launch(QUrl(QStringLiteral("mailto:support@example.org"))), std::optional<bool>(false));
    EXPECT_TRUE(log.lines().isEmpty());
}
