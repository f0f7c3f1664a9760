#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Instant.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Uuid.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Uuid, ParsesOnlyTheCanonicalFormAndWritesUpperCase)
{
    const QString upper = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    ASSERT_TRUE(Uuid::parse(QStringView(upper)));
    EXPECT_EQ(Uuid::toText(*Uuid::parse(QStringView(upper))), upper);
    EXPECT_EQ(Uuid::parse(QStringView(upper.toLower())), Uuid::parse(QStringView(upper)));
    for (const QString& bad : {QString("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"), QString("E621E1F8C36C495A93FC0C247A3E6E5F"),
                              QString("E621E1F8-C36C-495A-93FC-0C247A3E6E5"), QString("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                              QString("not-a-uuid"), QString()}) {
        EXPECT_FALSE(Uuid::parse(QStringView(bad))) << bad.toStdString();
        EXPECT_FALSE(Uuid::parse(QByteArrayView(bad.toUtf8()))) << bad.toStdString();
    }
}

TEST(Instant, ConvertsBetweenTheTwoTimeBases)
{
    const Instant t = Instant::fromSecondsSince1970(1.5);
    EXPECT_DOUBLE_EQ(t.secondsSince2001(), 1.5 - 978307200.0);
    EXPECT_LT(t.secondsSince2001(), 0.0);
    EXPECT_EQ(Instant::fromSecondsSince2001(0).secondsSince1970, 978307200.0);
}

TEST(Json, RequiredAndOptionalKeysAreStrict)
{
    const QJsonObject o = Json::parseObject(R"({"s":"x","n":2,"b":true,"nul":null,"i":3.5})");
    EXPECT_EQ(Json::requireString(o, QLatin1StringView("s")), "x");
    EXPECT_THROW(Json::requireString(o, QLatin1StringView("n")), Json::Error);
    EXPECT_THROW(Json::requireString(o, QLatin1StringView("missing")), Json::Error);
    EXPECT_THROW(Json::requireBool(o, QLatin1StringView("n")), Json::Error);
    EXPECT_THROW(Json::requireInteger(o, QLatin1StringView("i")), Json::Error);
    EXPECT_EQ(Json::requireInteger(o, QLatin1StringView("n")), 2);
    EXPECT_FALSE(Json::optionalString(o, QLatin1StringView("nul")));
    EXPECT_FALSE(Json::optionalString(o, QLatin1StringView("missing")));
    EXPECT_THROW(Json::optionalString(o, QLatin1StringView("b")), Json::Error);
    EXPECT_THROW(Json::parseArray("{}"), Json::Error);
    EXPECT_THROW(Json::parseObject("[1"), Json::Error);
    EXPECT_THROW(Json::number(std::nan("")), Json::Error);
}

TEST(Json, Utf8Checks)
{
    EXPECT_TRUE(Json::isValidUtf8("plain \xC3\xA9"));
    EXPECT_FALSE(Json::isValidUtf8("\xC3("));
    EXPECT_FALSE(Json::isValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
    QString lone;
    lone.append(QChar(0xD800));
    EXPECT_FALSE(Json::hasUtf8Form(lone));
    EXPECT_TRUE(Json::hasUtf8Form(QString::fromUtf8("\xF0\x9F\x8E\x99 ok")));
}

TEST(AppPaths, ApplicationFolderIsPrivate)
{
    const auto folder = AppPaths::applicationFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->endsWith("/com.taldrix.lirra-notes"));
    ASSERT_TRUE(AppPaths::makePrivateFolder(*folder));
    const QFileInfo info(*folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::ExeOther), QFile::Permissions());
}

// A link planted in place of a private folder is refused: the app neither follows it nor changes
// the mode of what it leads to.
TEST(AppPaths, ALinkInPlaceOfAPrivateFolderIsRefused)
{
    QTemporaryDir app;
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::setPermissions(outside.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString link = app.filePath("recordings");
    ASSERT_TRUE(QFile::link(outside.path(), link));
    const auto before = QFileInfo(outside.path()).permissions();
    QString error;
    EXPECT_FALSE(AppPaths::makePrivateFolder(link, &error));
    EXPECT_TRUE(error.contains("is a symbolic link")) << error.toStdString();
    EXPECT_EQ(QFileInfo(outside.path()).permissions(), before);

    QFile::remove(link);
    ASSERT_TRUE(QFile::link(outside.filePath("missing"), link));  // dangling: nothing is created there
    EXPECT_FALSE(AppPaths::makePrivateFolder(link, &error));
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("missing")));
}
