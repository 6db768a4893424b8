// The dialogs of the server registry: quick connect, options, the local
// folder picker and the entry editor's checks and saving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/form1.h"
#include "platform/drive_view.h"
#include "platform/list_view.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "platform/winsock.h"
#include "servers/entry_checks.h"
#include "servers/folder_picker_dialog.h"
#include "servers/options_dialog.h"
#include "servers/proxy_options.h"
#include "servers/quick_connect_dialog.h"
#include "servers/server_entry_editor.h"
#include "servers/server_list_dialog.h"
#include "servers/server_list_file.h"
#include "servers/settings_keys.h"
#include "tests/ftp_fixture.h"
#include "tests/fake_ftp_server.h"
#include "tests/prompt_script.h"
#include "tests/test_support.h"

namespace {

void write_server_list(const QByteArray& bytes)
{
    QFile list(program_folder::file(QStringLiteral("server.lst")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(bytes);
}

QByteArray read_server_list()
{
    QFile list(program_folder::file(QStringLiteral("server.lst")));
    return list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray("<unreadable>");
}

// A stored value, or "<absent>" when the key is not in the store at all.
QString stored(const QString& section, const QString& key)
{
    return settings::get(section, key, QStringLiteral("<absent>"));
}

// Puts a folder where the settings file belongs, so that no write of the
// store can reach the disk until the returned function takes it away.
std::function<void()> block_settings_file()
{
    const QString path = settings::file_path();
    QFile::remove(path);
    EXPECT_TRUE(QDir().mkpath(path));
    return [path] { QDir(path).removeRecursively(); };
}

QByteArray settings_file_bytes()
{
    QFile f(settings::file_path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A main window as the program starts it (not the first start).
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_server_list(QByteArray());
        startRun();
    }
    // A new run of the program: a new main window, dialogs not yet created.
    void startRun()
    {
        w.reset();
        w = std::make_unique<form1>();
        w->Form_Load();
        w->show();
    }
    Form3* openQuickConnect()
    {
        w->connect_Click();
        return w->findChild<Form3*>();
    }
    Form8* openOptions()
    {
        w->Moption_Click();
        return w->findChild<Form8*>();
    }
    TestEnv env;
    PromptScript prompts;
    std::unique_ptr<form1> w;
};

// ---------------------------------------------------------------- quick connect

using QuickConnect = WindowTest;

TEST_F(QuickConnect, FirstUseShowsTheBuiltInDefaults)
{
    Form3* f = openQuickConnect();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("クイック接続"));
    EXPECT_EQ(f->Text1->text(), keys::QuickHostDefault);
    EXPECT_EQ(f->Text2->text(), QStringLiteral("anonymous"));
    EXPECT_EQ(f->Text3->text(), keys::QuickPassDefault);
    EXPECT_EQ(f->Text3->text().size(), 8);
    EXPECT_EQ(f->Text3->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f->Check1->isChecked());
    EXPECT_FALSE(f->Check2->isChecked());
    EXPECT_EQ(f->Command1->text(), QStringLiteral("接続(&N)"));
    EXPECT_EQ(f->Command2->text(), QStringLiteral("ｷｬﾝｾﾙ(&C)"));
}

TEST_F(QuickConnect, AnonymousAndMailBoxesFillButNeverLockTheTexts)
{
    Form3* f = openQuickConnect();
    ASSERT_NE(f, nullptr);
    f->Text2->setText(QStringLiteral("bob"));
    f->Check1->click();
    EXPECT_EQ(f->Text2->text(), QStringLiteral("anonymous"));
    EXPECT_TRUE(f->Text2->isEnabled());
    f->Text2->setText(QStringLiteral("anonymous-edited"));
    f->Check1->click();
    EXPECT_EQ(f->Text2->text(), QString());

    // No "MAIL" stored: the primary built-in address.
    f->Check2->click();
    EXPECT_EQ(f->Text3->text(), keys::PrimaryMail);
    EXPECT_TRUE(f->Text3->isEnabled());
    f->Check2->click();
    EXPECT_EQ(f->Text3->text(), QString());
    // The stored address is read at the click, as stored.
    settings::save(keys::Options, keys::Mail, QStringLiteral(" me@example.org"));
    f->Check2->click();
    EXPECT_EQ(f->Text3->text(), QStringLiteral(" me@example.org"));
}

TEST_F(QuickConnect, ConnectHandsOverOnlyHostUserPasswordAndPort21)
{
    // A proxy that must not be used, and state of an earlier connection
    // that quick connect must leave alone.
    settings::save(keys::Options, keys::ProxyOn, QStringLiteral("1"));
    settings::save(keys::Options, keys::ProxyServer, QStringLiteral("10.9.9.9"));
    settings::save(keys::Options, keys::ProxyPort, QStringLiteral("2121"));
    write_server_list("registered\r\n");
    Form4::接続サーバー = QStringLiteral("registered");
    w->サーバーパス = QStringLiteral("/pub");
    w->現在のローカルパス = QStringLiteral("\\work");
    w->Local_Dir = QStringLiteral("c:\\work\\");
    w->リトライ回数 = 3;
    w->リトライ間隔 = 7;
    w->Wcount = -1;
    w->Select_view = 1;
    w->Server_Kyu = QStringLiteral("/old");

    Form3* f = openQuickConnect();
    ASSERT_NE(f, nullptr);
    f->Text1->setText(QStringLiteral("127.0.0.1"));
    f->Text2->setText(QStringLiteral(" user "));
    f->Text3->setText(QStringLiteral(" pass word "));
    prompts.expect(QStringLiteral("接続エラーが発生しました。"));
    f->Command1->click();

    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(w->ホスト名, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(w->ユーザー名, QStringLiteral(" user "));
    EXPECT_EQ(w->パスワード, QStringLiteral(" pass word "));
    EXPECT_EQ(w->ポートNo, 21);
    EXPECT_EQ(w->Winsock1->RemoteHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(w->Winsock1->RemotePort, 21);
    EXPECT_EQ(w->Winsock1->State(), Winsock::sckConnecting);
    EXPECT_EQ(w->Winsock2->State(), Winsock::sckListening);

    EXPECT_EQ(w->サーバーパス, QStringLiteral("/pub"));
    EXPECT_EQ(w->現在のローカルパス, QStringLiteral("\\work"));
    EXPECT_EQ(w->Local_Dir, QStringLiteral("c:\\work\\"));
    EXPECT_EQ(w->リトライ回数, 3);
    EXPECT_EQ(w->リトライ間隔, 7);
    EXPECT_EQ(w->Wcount, -1);
    EXPECT_EQ(w->Select_view, 1);
    EXPECT_EQ(w->Server_Kyu, QStringLiteral("/old"));
    EXPECT_EQ(Form4::接続サーバー, QStringLiteral("registered"));
    EXPECT_EQ(read_server_list(), QByteArray("registered\r\n"));

    // Nothing serves FTP on port 21 here: the attempt ends in the socket's
    // error report. Should something answer there, a connection is as good.
    ASSERT_TRUE(wait_until([&] { return w->Winsock1->State() != Winsock::sckConnecting; }, 10000));
    if (w->Winsock1->State() != Winsock::sckConnected) {
        EXPECT_EQ(w->Winsock1->State(), Winsock::sckError);
        EXPECT_TRUE(wait_until([&] { return prompts.allUsed(); }));
    }
}

TEST_F(QuickConnect, TextsAreStoredAsTypedAndShownInTheNextRunOnly)
{
    settings::save(keys::QuickHost, keys::QuickHost, QStringLiteral("ftp.old.example"));
    Form3* f = openQuickConnect();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Text1->text(), QStringLiteral("ftp.old.example"));

    // Read once per run: a store change and a second opening show the boxes
    // as the user left them, in the same window.
    settings::save(keys::QuickHost, keys::QuickHost, QStringLiteral("changed.example"));
    f->Text2->setText(QStringLiteral("typed"));
    f->Command2->click();
    EXPECT_FALSE(f->isVisible());
    Form3* again = openQuickConnect();
    EXPECT_EQ(again, f);
    EXPECT_EQ(w->findChildren<Form3*>().size(), 1);
    EXPECT_EQ(f->Text1->text(), QStringLiteral("ftp.old.example"));
    EXPECT_EQ(f->Text2->text(), QStringLiteral("typed"));
    // Cancel stored nothing.
    EXPECT_EQ(stored(keys::QuickUser, keys::QuickUser), QStringLiteral("<absent>"));

    prompts.allowAny(true);   // the refused connection reports its error
    f->Text1->setText(QStringLiteral("127.0.0.1 "));
    f->Text2->setText(QStringLiteral("  alice"));
    f->Text3->setText(QStringLiteral("s3cret  "));
    f->Command1->click();
    EXPECT_EQ(stored(keys::QuickHost, keys::QuickHost), QStringLiteral("127.0.0.1 "));
    EXPECT_EQ(stored(keys::QuickUser, keys::QuickUser), QStringLiteral("  alice"));
    EXPECT_EQ(stored(keys::QuickPass, keys::QuickPass), QStringLiteral("s3cret  "));

    startRun();
    Form3* next = openQuickConnect();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Text1->text(), QStringLiteral("127.0.0.1 "));
    EXPECT_EQ(next->Text2->text(), QStringLiteral("  alice"));
    EXPECT_EQ(next->Text3->text(), QStringLiteral("s3cret  "));
    // The boxes' states are not remembered.
    EXPECT_FALSE(next->Check1->isChecked());
    EXPECT_FALSE(next->Check2->isChecked());
}

TEST_F(QuickConnect, MalformedAddressOrPortIsRefusedInTheDialog)
{
    Form3* f = openQuickConnect();
    ASSERT_NE(f, nullptr);
    for (const char* typed : {"", "127.0.0.1:0", "[::1"}) {
        f->Text1->setText(QString::fromUtf8(typed));
        prompts.expect(QString());
        f->Command1->click();
        ASSERT_TRUE(prompts.allUsed()) << typed;
        EXPECT_EQ(prompts.seen().last().title, QStringLiteral("クイック接続"));
        EXPECT_TRUE(f->isVisible());
    }
    EXPECT_TRUE(prompts.seen().at(1).text.contains(QStringLiteral("1 から 65535")));
    EXPECT_EQ(stored(keys::QuickHost, keys::QuickHost), QStringLiteral("<absent>"));
    EXPECT_EQ(w->Winsock1->State(), Winsock::sckClosed);
}

TEST_F(QuickConnect, AddressGivesPortUserPasswordAndStartFolderForThisConnectionOnly)
{
    FakeFtpServer server;
    server.scriptLogin();
    Form3* f = openQuickConnect();
    ASSERT_NE(f, nullptr);
    const QString typed = QStringLiteral("ftp://bob:p%40w@127.0.0.1:") + QString::number(server.port()) +
                          QStringLiteral("/pub/data");
    f->Text1->setText(typed);
    f->Text2->setText(QStringLiteral("alice"));
    f->Text3->setText(QStringLiteral("box"));
    prompts.allowAny(true);   // the fake server has no such folder
    f->Command1->click();
    ASSERT_TRUE(server.waitForCommand(QStringLiteral("CWD")));
    EXPECT_EQ(server.commands().filter(QStringLiteral("USER")), QStringList{"USER bob"});
    EXPECT_EQ(server.commands().filter(QStringLiteral("PASS")), QStringList{"PASS p@w"});
    EXPECT_EQ(server.commands().filter(QStringLiteral("CWD")), QStringList{"CWD /pub/data"});
    EXPECT_EQ(stored(keys::QuickHost, keys::QuickHost), typed);
    EXPECT_EQ(stored(keys::QuickUser, keys::QuickUser), QStringLiteral("alice"));
}

// ---------------------------------------------------------------- shared by the dialogs

using ServerDialogs = WindowTest;

TEST_F(ServerDialogs, ServerListFailureIsReportedUnderTheConnectTitleFromEveryOpening)
{
    QFile::remove(program_folder::file(QStringLiteral("server.lst")));
    for (void (form1::*open)() : {&form1::Mconect1_Click, &form1::Mserver_list_Click}) {
        prompts.expect(QStringLiteral("ファイルが見つかりません。"));
        (w.get()->*open)();
        ASSERT_TRUE(prompts.allUsed());
        EXPECT_EQ(prompts.seen().last().title, QStringLiteral("Mconect1_clickエラー"));
    }
}

TEST_F(ServerDialogs, PasswordBoxesShowAnAsteriskPerCharacter)
{
    Form3* quick = openQuickConnect();
    ASSERT_NE(quick, nullptr);
    w->serverList()->Command3_Click();
    for (QLineEdit* box : {quick->Text3, w->serverList()->editor()->Text4}) {
        box->setText(QStringLiteral("s3cret"));
        EXPECT_EQ(box->displayText(), QStringLiteral("******"));
        EXPECT_EQ(box->text(), QStringLiteral("s3cret"));
    }
}

// What a dialog saves must be on disk before it reports success; a store
// that cannot be written is named, and the dialog keeps what was typed.
TEST_F(ServerDialogs, StoreThatCannotBeWrittenIsReported)
{
    struct Case {
        const char* title;
        std::function<QPushButton*()> fill;   // gives the dialog's save button
        bool staysOpen;
        const char* written;                  // in the file once the cause is gone
    };
    const Case cases[] = {
        {"登録エラー",
         [&] {
             w->serverList()->Command3_Click();
             Form5* e = w->serverList()->editor();
             e->Text1->setText(QStringLiteral("ftp1"));
             e->Text2->setText(QStringLiteral("kept.example"));
             e->Text3->setText(QStringLiteral("alice"));
             e->Text4->setText(QStringLiteral("pw"));
             return e->Command1;
         },
         true, "kept.example"},
        {"オプション設定エラー",
         [&] {
             Form8* f = openOptions();
             f->Text3->setText(QStringLiteral("proxy.kept"));
             return f->Command1;
         },
         true, "proxy.kept"},
        // Only remembering the texts failed: said, and it connects all the same.
        {"クイック接続",
         [&] {
             Form3* f = openQuickConnect();
             f->Text1->setText(QStringLiteral("127.0.0.1"));
             f->Text2->setText(QStringLiteral("quick.kept"));
             return f->Command1;
         },
         false, "quick.kept"},
    };
    prompts.allowAny(true);   // the quick connection's own error may come too
    for (const Case& c : cases) {
        QPushButton* save = c.fill();
        const auto unblock = block_settings_file();
        const int before = prompts.count();
        const QByteArray listBefore = read_server_list();
        save->click();
        ASSERT_GT(prompts.count(), before) << c.title;
        const prompts::Prompt& p = prompts.seen().at(before);
        EXPECT_EQ(p.title, QString::fromUtf8(c.title));
        EXPECT_TRUE(p.text.contains(settings::file_path())) << p.text.toStdString();
        EXPECT_TRUE(p.text.contains(QStringLiteral("同じ名前のフォルダがあります。"))) << p.text.toStdString();
        EXPECT_EQ(save->window()->isVisible(), c.staysOpen) << c.title;
        EXPECT_EQ(read_server_list(), listBefore);   // nothing listed without its record
        unblock();
        if (c.staysOpen) {
            save->click();   // what was typed is still there to be saved
            EXPECT_FALSE(save->window()->isVisible()) << c.title;
        } else {
            EXPECT_EQ(settings::commit(), QString());
        }
        EXPECT_TRUE(settings_file_bytes().contains(c.written)) << c.title;
    }
    EXPECT_EQ(read_server_list(), QByteArray("ftp1\r\n"));
}

// ---------------------------------------------------------------- options

using Options = WindowTest;

TEST_F(Options, StoreWithoutOptionsShowsPrimaryMailAndNoProxy)
{
    Form8* f = openOptions();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("オプション設定"));
    EXPECT_EQ(f->Text1->text(), keys::PrimaryMail);
    EXPECT_EQ(f->Text3->text(), QString());
    EXPECT_EQ(f->Text5->text(), QString());
    EXPECT_FALSE(f->Check1->isChecked());
    EXPECT_EQ(f->Check1->text(), QStringLiteral("ファイヤーウォールを使用する。"));
    EXPECT_FALSE(f->Check2->isChecked());
    EXPECT_EQ(f->Check2->text(), QStringLiteral("ｸｲｯｸ接続でPASVモードを使う(&V)"));
    EXPECT_EQ(f->Command1->text(), QStringLiteral("設定(&S)"));
    EXPECT_EQ(f->Command2->text(), QStringLiteral("ｷｬﾝｾﾙ(&C)"));
    QStringList labels;
    for (const QLabel* l : f->findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("\"ﾕｰｻﾞｰ名＠サーバー\"タイプのみに対応"))) << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("ｻｰﾊﾞｰ名(IPｱﾄﾞﾚｽ)")));
    ASSERT_NE(f->findChild<QGroupBox*>(), nullptr);
    EXPECT_EQ(f->findChild<QGroupBox*>()->title(), QStringLiteral("ファイヤーウォール"));
    // Opening read nothing into the store.
    EXPECT_TRUE(settings::keys(keys::Options).isEmpty());
}

TEST_F(Options, SaveStoresEveryKeyAsTypedAndTheNextRunShowsIt)
{
    Form8* f = openOptions();
    ASSERT_NE(f, nullptr);
    f->Text1->setText(QStringLiteral(" me@example.org "));
    f->Text3->setText(QStringLiteral("proxy.local"));
    f->Text5->setText(QStringLiteral("80x"));   // not checked here
    f->Check1->click();
    f->Check2->click();
    f->Command1->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(stored(keys::Options, keys::Mail), QStringLiteral(" me@example.org "));
    EXPECT_EQ(stored(keys::Options, keys::ProxyServer), QStringLiteral("proxy.local"));
    EXPECT_EQ(stored(keys::Options, keys::ProxyPort), QStringLiteral("80x"));
    EXPECT_EQ(stored(keys::Options, keys::ProxyOn), QStringLiteral("1"));
    EXPECT_EQ(stored(keys::Options, keys::Pasv), QStringLiteral("1"));

    startRun();
    f = openOptions();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Text1->text(), QStringLiteral(" me@example.org "));
    EXPECT_EQ(f->Text3->text(), QStringLiteral("proxy.local"));
    EXPECT_EQ(f->Text5->text(), QStringLiteral("80x"));
    EXPECT_TRUE(f->Check1->isChecked());
    EXPECT_TRUE(f->Check2->isChecked());
    // Cleared boxes and emptied fields are stored too.
    f->Check1->click();
    f->Check2->click();
    f->Text3->clear();
    f->Text5->clear();
    f->Command1->click();
    EXPECT_EQ(stored(keys::Options, keys::ProxyOn), QStringLiteral("0"));
    EXPECT_EQ(stored(keys::Options, keys::Pasv), QStringLiteral("0"));
    EXPECT_EQ(stored(keys::Options, keys::ProxyServer), QString());
    EXPECT_EQ(stored(keys::Options, keys::ProxyPort), QString());
}

TEST_F(Options, CancelStoresNothingAndTheTypedTextStaysForTheRun)
{
    settings::save(keys::Options, keys::Mail, QStringLiteral("old@example.org"));
    Form8* f = openOptions();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Text1->text(), QStringLiteral("old@example.org"));
    f->Text1->setText(QStringLiteral("new@example.org"));
    f->Text5->setText(QStringLiteral("8080"));
    f->Check1->click();
    f->Command2->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(stored(keys::Options, keys::Mail), QStringLiteral("old@example.org"));
    EXPECT_EQ(stored(keys::Options, keys::ProxyPort), QStringLiteral("<absent>"));
    EXPECT_EQ(stored(keys::Options, keys::ProxyOn), QStringLiteral("<absent>"));

    // Filled once per run: neither the store nor the cancel resets the fields.
    settings::save(keys::Options, keys::ProxyServer, QStringLiteral("changed.example"));
    Form8* again = openOptions();
    EXPECT_EQ(again, f);
    EXPECT_EQ(w->findChildren<Form8*>().size(), 1);
    EXPECT_EQ(f->Text1->text(), QStringLiteral("new@example.org"));
    EXPECT_EQ(f->Text3->text(), QString());
    EXPECT_EQ(f->Text5->text(), QStringLiteral("8080"));
    EXPECT_TRUE(f->Check1->isChecked());
}

TEST_F(Options, BoxesShowWhetherConnectionSetUpUsesTheProxyAndPassiveMode)
{
    struct Case {
        const char* stored;
        bool ticked;
    };
    for (const QString& key : {keys::ProxyOn, keys::Pasv}) {
        for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"01", false},
                             Case{" 1", false}, Case{"2", false}, Case{"yes", false}}) {
            settings::delete_section(keys::Options);
            settings::save(keys::Options, key, QString::fromUtf8(c.stored));
            Form8 f;
            QCheckBox* box = key == keys::Pasv ? f.Check2 : f.Check1;
            EXPECT_EQ(box->isChecked(), c.ticked) << key.toStdString() << "=" << c.stored;
            EXPECT_FALSE((box == f.Check1 ? f.Check2 : f.Check1)->isChecked()) << key.toStdString();
        }
    }
}

TEST_F(Options, BlankStoredMailGivesThePrimaryAddressInEveryDialog)
{
    settings::save(keys::Options, keys::Mail, QStringLiteral("   "));
    Form8* options = openOptions();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->Text1->text(), keys::PrimaryMail);
    options->Command2->click();

    Form3* quick = openQuickConnect();
    ASSERT_NE(quick, nullptr);
    quick->Check2->click();
    EXPECT_EQ(quick->Text3->text(), keys::PrimaryMail);
    quick->Command2->click();

    Form4* manager = w->serverList();
    manager->Command3_Click();
    Form5* editor = manager->editor();
    editor->Check2->click();
    EXPECT_EQ(editor->Text4->text(), keys::PrimaryMail);
    EXPECT_FALSE(editor->Text4->isEnabled());
    // Without any "MAIL" the editor offers its own address instead.
    settings::delete_section(keys::Options);
    editor->Check2->click();
    editor->Check2->click();
    EXPECT_EQ(editor->Text4->text(), keys::SecondaryMail);
}

// What the dialog saves is what connection set-up reads.
using OptionsProxy = FtpFixture;

TEST_F(OptionsProxy, SavedProxyIsUsedByTheNextConnection)
{
    w->Moption_Click();
    Form8* f = w->findChild<Form8*>();
    ASSERT_NE(f, nullptr);
    f->Check1->click();
    f->Text3->setText(QStringLiteral("127.0.0.1"));
    f->Text5->setText(QString::number(server.port()));
    f->Command1->click();
    record(QStringLiteral("s_adress"), QStringLiteral("ftp.example.jp"));
    record(QStringLiteral("ポートNo"), QStringLiteral("1"));
    server.scriptLogin();
    connectToFake();
    EXPECT_EQ(commandsUntil(QStringLiteral("USER")).last(), QStringLiteral("USER alice@ftp.example.jp"));

    // A port that is not a number is stored as typed; set-up reports it.
    f->Text5->setText(QStringLiteral("eighty"));
    f->Command1->click();
    EXPECT_EQ(settings::get(keys::Options, keys::ProxyPort), QStringLiteral("eighty"));
    w->Winsock1->Close();
    prompts.expect(QStringLiteral("オプション設定の「ファイヤーウォール」の「ポート」が正しくありません"));
    connectToFake();
    EXPECT_TRUE(prompts.allUsed());
    EXPECT_EQ(w->Winsock1->State(), Winsock::sckClosed);
}

// The proxy as connection set-up is to use it, or what is wrong with it in
// the words the options dialog shows.
TEST(ProxyOptions, ProblemNamesTheOptionAsTheDialogShowsIt)
{
    struct Case {
        const char* host;
        const char* port;
        int usedPort;          // 0: refused
        const char* problem;   // part of the message
    };
    const Case cases[] = {
        {"proxy.local", "8080", 8080, nullptr},
        {"proxy.local", " 21 ", 21, nullptr},
        {"", "8080", 0, "「ｻｰﾊﾞｰ名(IPｱﾄﾞﾚｽ)」が設定されていません。"},
        {"   ", "8080", 0, "「ｻｰﾊﾞｰ名(IPｱﾄﾞﾚｽ)」が設定されていません。"},
        {"proxy.local", "eighty", 0, "「ポート」が正しくありません（1～65535の数字を指定してください）。\n設定値: eighty"},
        {"proxy.local", "", 0, "「ポート」が正しくありません"},
        {"proxy.local", "0", 0, "「ポート」が正しくありません"},
        {"proxy.local", "65536", 0, "「ポート」が正しくありません"},
    };
    for (const Case& c : cases) {
        TestEnv env;
        settings::save(keys::Options, keys::ProxyServer, QString::fromUtf8(c.host));
        settings::save(keys::Options, keys::ProxyPort, QString::fromUtf8(c.port));
        const proxy_options::Proxy p = proxy_options::read();
        const std::string where = std::string(c.host) + ":" + c.port;
        if (!c.problem) {
            EXPECT_EQ(p.problem, QString()) << where;
            EXPECT_EQ(p.host, QString::fromUtf8(c.host)) << where;
            EXPECT_EQ(p.port, c.usedPort) << where;
            continue;
        }
        EXPECT_TRUE(p.problem.startsWith(QStringLiteral("オプション設定の「ファイヤーウォール」の"))) << where;
        EXPECT_TRUE(p.problem.contains(QString::fromUtf8(c.problem))) << where << " " << p.problem.toStdString();
        EXPECT_FALSE(p.problem.contains(QStringLiteral("OPTIONS"))) << where;
    }
}

// ---------------------------------------------------------------- folder picker

TEST(FolderPickerPaths, ChainAndJoin)
{
    using folder_picker::chain;
    using folder_picker::join;
    EXPECT_EQ(chain(QStringLiteral("c:\\")), QStringList{"c:\\"});
    EXPECT_EQ(chain(QStringLiteral("c:\\home\\user")), (QStringList{"c:\\", "c:\\home", "c:\\home\\user"}));
    EXPECT_EQ(chain(QStringLiteral("d:\\a b\\")), (QStringList{"d:\\", "d:\\a b"}));
    EXPECT_EQ(chain(QString()), QStringList());
    EXPECT_EQ(join(QStringLiteral("c:\\"), QStringLiteral("ftp")), QStringLiteral("c:\\ftp"));
    EXPECT_EQ(join(QStringLiteral("c:\\ftp"), QStringLiteral("in ner")), QStringLiteral("c:\\ftp\\in ner"));
}

class FolderPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = env.scratch();
        QDir d(root);
        for (const char* dir : {"ftp/inner", "ftp/Zeta", "ftp/alpha", "ftp/.hidden", "ftp/a\\b", "net/sub"})
            ASSERT_TRUE(d.mkpath(QString::fromUtf8(dir))) << dir;
        QFile file(root + QStringLiteral("/ftp/file.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        oldWork = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/ftp")));
        ftp = drives::from_native(root + QStringLiteral("/ftp"));
        ASSERT_TRUE(ftp.startsWith(QStringLiteral("c:\\")));
    }
    void TearDown() override
    {
        QDir::setCurrent(oldWork);
        drives::clear_mount_table_override();
    }
    // The labels of the folder list, top to bottom.
    static QStringList labels(const Form10& f)
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(f.Dir1); *it; ++it)
            out << (*it)->text(0);
        return out;
    }
    static bool highlight(Form10& f, const QString& label)
    {
        for (QTreeWidgetItemIterator it(f.Dir1); *it; ++it) {
            if ((*it)->text(0) == label) {
                f.Dir1->setCurrentItem(*it);
                return true;
            }
        }
        return false;
    }
    TestEnv env;
    PromptScript prompts;
    QString root, oldWork, ftp;
    QLineEdit target;
};

TEST_F(FolderPicker, SubfoldersSortedWithoutHiddenOrBackslashNames)
{
    bool readable = false;
    EXPECT_EQ(folder_picker::subfolders(root + QStringLiteral("/ftp"), &readable),
              (QStringList{"alpha", "inner", "Zeta"}));
    EXPECT_TRUE(readable);
    EXPECT_EQ(folder_picker::subfolders(root + QStringLiteral("/missing"), &readable), QStringList());
    EXPECT_FALSE(readable);
    EXPECT_EQ(folder_picker::subfolders(root + QStringLiteral("/ftp/file.txt"), &readable), QStringList());
    EXPECT_FALSE(readable);
}

TEST_F(FolderPicker, StartsOnTheWorkingFolderAndConfirmTakesIt)
{
    Form10 f(&target);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ﾃﾞｨﾚｸﾄﾘｰ選択"));
    EXPECT_EQ(f.Command1->text(), QStringLiteral("選択(&S)"));
    EXPECT_EQ(f.Command2->text(), QStringLiteral("ｷｬﾝｾﾙ(&C)"));
    EXPECT_EQ(f.path(), ftp);
    EXPECT_TRUE(f.Drive1->currentText().startsWith(QStringLiteral("c: ")));
    // The way down from the root, then the folders inside; the current one
    // is highlighted.
    const QStringList shown = labels(f);
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown.first(), QStringLiteral("c:\\"));
    EXPECT_EQ(shown.mid(shown.size() - 4),
              (QStringList{QStringLiteral("ftp"), QStringLiteral("alpha"), QStringLiteral("inner"), QStringLiteral("Zeta")}));
    ASSERT_NE(f.Dir1->currentItem(), nullptr);
    EXPECT_EQ(f.Dir1->currentItem()->text(0), QStringLiteral("ftp"));

    f.show();
    f.Command1->click();
    EXPECT_EQ(target.text(), ftp);
    EXPECT_EQ(target.text().at(1), u':');
    EXPECT_FALSE(f.isVisible());
}

TEST_F(FolderPicker, OpeningAFolderMakesItCurrentHighlightingDoesNot)
{
    Form10 f(&target);
    ASSERT_TRUE(highlight(f, QStringLiteral("inner")));
    f.Command1_Click();
    EXPECT_EQ(target.text(), ftp);

    ASSERT_TRUE(highlight(f, QStringLiteral("inner")));
    f.Dir1_Open();
    EXPECT_EQ(f.path(), ftp + QStringLiteral("\\inner"));
    EXPECT_EQ(labels(f).last(), QStringLiteral("inner"));   // no folders inside
    f.Command1_Click();
    EXPECT_EQ(target.text(), ftp + QStringLiteral("\\inner"));

    // Up the way: an outer folder of the list, then the root.
    ASSERT_TRUE(highlight(f, QStringLiteral("ftp")));
    f.Dir1_Open();
    EXPECT_EQ(f.path(), ftp);
    ASSERT_TRUE(highlight(f, QStringLiteral("c:\\")));
    f.Dir1_Open();
    EXPECT_EQ(f.path(), QStringLiteral("c:\\"));
    f.Command1_Click();
    EXPECT_EQ(target.text(), QStringLiteral("c:\\"));

    // A real double-click opens the folder too (once the click is over).
    ASSERT_TRUE(f.setPath(ftp));
    ASSERT_TRUE(highlight(f, QStringLiteral("alpha")));
    emit f.Dir1->itemDoubleClicked(f.Dir1->currentItem(), 0);
    EXPECT_TRUE(wait_until([&] { return f.path() == ftp + QStringLiteral("\\alpha"); }));
}

TEST_F(FolderPicker, FolderThatCannotBeOpenedIsReportedAndTheCurrentOneKept)
{
    Form10 f(&target);
    ASSERT_TRUE(highlight(f, QStringLiteral("inner")));
    ASSERT_TRUE(QDir(root).rmdir(QStringLiteral("ftp/inner")));
    prompts.expect(QStringLiteral("を開けません。"));
    f.Dir1_Open();
    EXPECT_TRUE(prompts.allUsed());
    EXPECT_EQ(prompts.seen().at(0).title, QStringLiteral("ﾃﾞｨﾚｸﾄﾘｰ選択"));
    EXPECT_EQ(f.path(), ftp);
    EXPECT_FALSE(labels(f).contains(QStringLiteral("inner")));
    EXPECT_FALSE(f.setPath(ftp + QStringLiteral("\\inner")));
    EXPECT_FALSE(f.setPath(QStringLiteral("q:\\")));   // a letter without a drive
    EXPECT_EQ(f.path(), ftp);
    // However a folder is named, it is handed back in one spelling.
    ASSERT_TRUE(f.setPath(QStringLiteral("C:")));
    EXPECT_EQ(f.path(), QStringLiteral("c:\\"));
    ASSERT_TRUE(f.setPath(ftp.toUpper().left(1) + ftp.mid(1) + QStringLiteral("\\")));
    EXPECT_EQ(f.path(), ftp);
}

TEST_F(FolderPicker, DriveChangeGoesToThatDrivesCurrentFolderUnreadableDrivesAreRefused)
{
    // d: is mounted on a folder that does not exist (a drive without its
    // medium), e: on a readable one.
    drives::set_mount_table_override(QByteArray("/dev/sda1 / ext4 rw 0 0\n") + "srv:/gone " +
                                     QFile::encodeName(root) + "/gone nfs rw 0 0\n" + "srv:/net " +
                                     QFile::encodeName(root) + "/net nfs rw 0 0\n");
    Form10 f(&target);
    ASSERT_EQ(f.Drive1->count(), 3);
    EXPECT_EQ(f.path(), ftp);

    f.Drive1->setCurrentIndex(2);   // e:
    EXPECT_EQ(f.path(), QStringLiteral("e:\\"));
    EXPECT_TRUE(labels(f).contains(QStringLiteral("sub")));
    f.Command1_Click();
    EXPECT_EQ(target.text(), QStringLiteral("e:\\"));

    prompts.expect(QStringLiteral("を読み取れません。"));
    f.Drive1->setCurrentIndex(1);   // d:
    EXPECT_TRUE(prompts.allUsed());
    EXPECT_TRUE(prompts.seen().at(0).text.contains(QStringLiteral("d: [")));
    EXPECT_EQ(f.path(), QStringLiteral("e:\\"));
    EXPECT_TRUE(f.Drive1->currentText().startsWith(QStringLiteral("e:")));

    // Back on c: the drive's current folder again, not where the list was.
    ASSERT_TRUE(highlight(f, QStringLiteral("sub")));
    f.Dir1_Open();
    f.Drive1->setCurrentIndex(0);
    EXPECT_EQ(f.path(), ftp);
}

// ---------------------------------------------------------------- entry editor

class ServerEditor : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        manager = w->serverList();
        manager->Server_load();
    }
    // New, with every required field filled.
    Form5* newEntry(const QString& name = QStringLiteral("ftp1"))
    {
        manager->Command3_Click();
        Form5* e = manager->editor();
        e->Text1->setText(name);
        e->Text2->setText(QStringLiteral("ftp.example.jp"));
        e->Text3->setText(QStringLiteral("alice"));
        e->Text4->setText(QStringLiteral("secret"));
        return e;
    }
    void select(const QString& name)
    {
        for (int i = 0; i < manager->ListView1->count(); ++i) {
            if (manager->ListView1->text(i) == name) {
                manager->ListView1->setCurrentRow(i, true);
                return;
            }
        }
        ADD_FAILURE() << "not listed: " << name.toStdString();
    }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < manager->ListView1->count(); ++i)
            out << manager->ListView1->text(i);
        return out;
    }
    Form4* manager = nullptr;
};

TEST_F(ServerEditor, MissingNameAddressOrUserIsRefusedBeforeAnythingElse)
{
    for (int field = 0; field < 3; ++field) {
        Form5* e = newEntry();
        e->Text4->clear();   // the password question must not come first
        QLineEdit* blank = field == 0 ? e->Text1 : field == 1 ? e->Text2 : e->Text3;
        blank->setText(QStringLiteral("   "));
        prompts.expect(QStringLiteral("必要最小限の情報が不足しています。"));
        e->Command1->click();
        ASSERT_TRUE(prompts.allUsed()) << field;
        const prompts::Prompt& p = prompts.seen().last();
        EXPECT_EQ(p.text, QStringLiteral("必要最小限の情報が不足しています。"));
        EXPECT_EQ(p.title, QStringLiteral("登録エラー"));
        EXPECT_EQ(p.icon, prompts::vbExclamation);
        EXPECT_EQ(p.buttons, prompts::vbOKOnly);
        EXPECT_TRUE(e->isVisible());
    }
    EXPECT_EQ(prompts.count(), 3);
    EXPECT_EQ(read_server_list(), QByteArray());
    EXPECT_TRUE(settings::keys(QStringLiteral("ftp1")).isEmpty());
}

TEST_F(ServerEditor, EmptyPasswordIsAskedAboutNoSavesNothingYesSavesIt)
{
    Form5* e = newEntry();
    e->Text4->setText(QStringLiteral("  "));
    prompts.expect(QStringLiteral("パスワードが設定されていません。このまま登録しますか？"), prompts::vbNo);
    e->Command1->click();
    ASSERT_TRUE(prompts.allUsed());
    EXPECT_EQ(prompts.seen().at(0).title, QStringLiteral("登録エラー"));
    EXPECT_EQ(prompts.seen().at(0).icon, prompts::vbNoIcon);
    EXPECT_EQ(prompts.seen().at(0).buttons, prompts::vbYesNo);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(read_server_list(), QByteArray());
    EXPECT_TRUE(settings::keys(QStringLiteral("ftp1")).isEmpty());

    prompts.expect(QStringLiteral("パスワードが設定されていません。"), prompts::vbYes);
    e->Command1->click();
    EXPECT_TRUE(prompts.allUsed());
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(read_server_list(), QByteArray("ftp1\r\n"));
    EXPECT_EQ(stored(QStringLiteral("ftp1"), keys::SPass), QString());
}

TEST_F(ServerEditor, LocalFolderNeedsAColonSecondAndIsCheckedAfterThePasswordQuestion)
{
    // Answering Yes to the password question does not get past the folder.
    Form5* e = newEntry();
    e->Text4->clear();
    e->Text5->setText(QStringLiteral("FTP"));
    prompts.expect(QStringLiteral("パスワードが設定されていません。"), prompts::vbYes);
    prompts.expect(QStringLiteral("ローカルパスの設定が正しくありません（例 C:\\FTP)"));
    e->Command1->click();
    ASSERT_TRUE(prompts.allUsed());
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_EQ(prompts.seen().at(1).text, QStringLiteral("ローカルパスの設定が正しくありません（例 C:\\FTP)"));
    EXPECT_EQ(prompts.seen().at(1).title, QStringLiteral("登録エラー"));
    EXPECT_EQ(prompts.seen().at(1).icon, prompts::vbExclamation);
    EXPECT_EQ(read_server_list(), QByteArray());

    for (const char* bad : {"FTP", "C", " :x", "  C"}) {
        e = newEntry(QStringLiteral("bad"));
        e->Text5->setText(QString::fromUtf8(bad));
        prompts.expect(QStringLiteral("ローカルパスの設定が正しくありません"));
        e->Command1->click();
        EXPECT_TRUE(prompts.allUsed()) << bad;
    }
    EXPECT_EQ(read_server_list(), QByteArray());

    struct Good {
        const char* typed;
        const char* saved;
    };
    for (const Good g : {Good{"C:\\FTP", "C:\\FTP"}, Good{" C:\\FTP", "C:\\FTP"}, Good{"", ""},
                         Good{"   ", ""}, Good{"1:x", "1:x"}}) {
        e = newEntry(QStringLiteral("good"));
        e->Text5->setText(QString::fromUtf8(g.typed));
        e->Command1->click();
        EXPECT_FALSE(e->isVisible()) << g.typed;
        EXPECT_EQ(stored(QStringLiteral("good"), keys::SLocalPath), QString::fromUtf8(g.saved)) << g.typed;
    }
    EXPECT_EQ(read_server_list(), QByteArray("good\r\ngood\r\ngood\r\ngood\r\ngood\r\n"));
}

TEST_F(ServerEditor, EveryKeyIsSavedLeadingBlanksRemovedTrailingKept)
{
    Form5* e = newEntry(QStringLiteral("  ftp1 "));
    e->Text2->setText(QStringLiteral("  host.example "));
    e->Text3->setText(QStringLiteral(" bob "));
    e->Text4->setText(QStringLiteral(" pw "));
    e->Text5->setText(QStringLiteral(" c:\\data "));
    e->Text6->setText(QStringLiteral(" /pub "));
    e->Text7->setText(QStringLiteral(" 2121 "));
    e->Text8->setText(QStringLiteral(" 3 "));
    e->Text9->setText(QStringLiteral(" 15 "));
    e->Command1->click();
    EXPECT_EQ(prompts.count(), 0);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(manager->Edit, 0);
    const QString section = QStringLiteral("ftp1 ");
    EXPECT_EQ(read_server_list(), QByteArray("ftp1 \r\n"));
    EXPECT_EQ(listed(), QStringList{section});
    EXPECT_EQ(stored(section, keys::SAdress), QStringLiteral("host.example "));
    EXPECT_EQ(stored(section, keys::SUser), QStringLiteral("bob "));
    EXPECT_EQ(stored(section, keys::SPass), QStringLiteral("pw "));
    EXPECT_EQ(stored(section, keys::SLocalPath), QStringLiteral("c:\\data "));
    EXPECT_EQ(stored(section, keys::ServerNamePath), QStringLiteral("/pub "));
    EXPECT_EQ(stored(section, keys::PortNo), QStringLiteral("2121 "));
    EXPECT_EQ(stored(section, keys::RetryCount), QStringLiteral(" 3 "));      // as typed
    EXPECT_EQ(stored(section, keys::RetryInterval), QStringLiteral(" 15 "));  // as typed
    EXPECT_EQ(stored(section, keys::AnonyName), QStringLiteral("0"));
    EXPECT_EQ(stored(section, keys::AnonyMail), QStringLiteral("0"));
    EXPECT_EQ(stored(section, keys::Pasv), QStringLiteral("0"));
    // A new entry is encrypted when the server offers it, its code page found.
    EXPECT_EQ(stored(section, keys::Tls), keys::TlsIfOffered);
    EXPECT_EQ(stored(section, keys::Codepage), keys::CodepageAuto);
    EXPECT_EQ(settings::keys(section).size(), 13);

    // The two boxes: the anonymous user and the mail address are saved with them.
    e = newEntry(QStringLiteral("anon"));
    e->Check1->click();
    EXPECT_EQ(e->Text3->text(), QStringLiteral("anonymous"));
    EXPECT_FALSE(e->Text3->isEnabled());
    e->Check2->click();
    EXPECT_EQ(e->Text4->text(), keys::SecondaryMail);
    e->Command1->click();
    EXPECT_EQ(stored(QStringLiteral("anon"), keys::SUser), QStringLiteral("anonymous"));
    EXPECT_EQ(stored(QStringLiteral("anon"), keys::SPass), keys::SecondaryMail);
    EXPECT_EQ(stored(QStringLiteral("anon"), keys::AnonyName), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("anon"), keys::AnonyMail), QStringLiteral("1"));
}

TEST_F(ServerEditor, SavedEntryIsSelectedAndTheNextOpeningStartsAtTheFirstBox)
{
    write_server_list("a\r\n");
    manager->Server_load();
    Form5* e = newEntry(QStringLiteral("new one"));
    e->Text7->setFocus();
    e->Text7->clear();
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(e->Text7, &letter);
    EXPECT_EQ(e->Text7->text(), QString());   // digits only
    prompts.expect(QStringLiteral("ポート番号は 1 から 65535 の数字で指定してください。"));
    e->Command1->click();
    EXPECT_TRUE(e->isVisible());
    e->Text7->setText(QStringLiteral("2121"));
    e->Command1->click();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(manager->ListView1->selectedRows(), QList<int>{1});
    EXPECT_EQ(manager->ListView1->text(1), QStringLiteral("new one"));

    manager->Command3_Click();
    EXPECT_EQ(e->focusWidget(), e->Text1);
    EXPECT_TRUE(prompts.allUsed());
}

TEST_F(ServerEditor, NewEntryIsAppendedEvenWhenTheNameExists)
{
    write_server_list("a\r\nb\r\n");
    settings::save(QStringLiteral("a"), keys::SAdress, QStringLiteral("old.example"));
    manager->Server_load();
    Form5* e = newEntry(QStringLiteral("a"));
    e->Command1->click();
    EXPECT_EQ(read_server_list(), QByteArray("a\r\nb\r\na\r\n"));
    EXPECT_EQ(listed(), (QStringList{"a", "b", "a"}));
    EXPECT_EQ(stored(QStringLiteral("a"), keys::SAdress), QStringLiteral("ftp.example.jp"));
}

TEST_F(ServerEditor, EditRenamesEveryLineOfTheOldNameAndMovesItsRecord)
{
    write_server_list("a\r\nb\r\na\r\n");
    settings::save(QStringLiteral("a"), keys::SAdress, QStringLiteral("a.example"));
    settings::save(QStringLiteral("a"), keys::SUser, QStringLiteral("ann"));
    settings::save(QStringLiteral("a"), keys::TlsFp, QString(64, u'f'));
    settings::save(QStringLiteral("a"), keys::TlsFpServer, QStringLiteral("a.example:21"));
    manager->Server_load();
    select(QStringLiteral("a"));
    manager->Command4_Click();
    ASSERT_EQ(manager->Edit, 1);
    ASSERT_EQ(manager->L_server, QStringLiteral("a"));
    Form5* e = manager->editor();
    EXPECT_EQ(e->Text2->text(), QStringLiteral("a.example"));
    e->Text1->setText(QStringLiteral(" c"));
    e->Text4->setText(QStringLiteral("pw"));
    e->Command1->click();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(manager->Edit, 0);
    EXPECT_EQ(read_server_list(), QByteArray("c\r\nb\r\nc\r\n"));
    EXPECT_EQ(listed(), (QStringList{"c", "b", "c"}));
    EXPECT_EQ(stored(QStringLiteral("c"), keys::SAdress), QStringLiteral("a.example"));
    EXPECT_EQ(stored(QStringLiteral("c"), keys::SUser), QStringLiteral("ann"));
    EXPECT_EQ(stored(QStringLiteral("c"), keys::SPass), QStringLiteral("pw"));
    // Keys the editor does not show go along; nothing stays under the old
    // name for a later entry called "a" to inherit.
    EXPECT_EQ(stored(QStringLiteral("c"), keys::TlsFp), QString(64, u'f'));
    EXPECT_EQ(stored(QStringLiteral("c"), keys::TlsFpServer), QStringLiteral("a.example:21"));
    EXPECT_TRUE(settings::keys(QStringLiteral("a")).isEmpty());
    EXPECT_FALSE(settings_file_bytes().contains("[a]"));
}

// A name that had a record before (a section an older version left behind,
// or an entry deleted meanwhile) passes none of it to the entry now given it.
TEST_F(ServerEditor, NewEntryAndDeletionLeaveNothingOfAnEarlierRecordOfTheName)
{
    const auto leftover = [] {
        for (const auto& [key, value] : {std::pair{keys::SAdress, QStringLiteral("999")},
                                         std::pair{keys::SPass, QStringLiteral("old pw")},
                                         std::pair{keys::TlsFp, QString(64, u'e')},
                                         std::pair{keys::TlsFpServer, QStringLiteral("ftp.example.jp:21")}})
            settings::save(QStringLiteral("ftp1"), key, value);
    };
    leftover();
    Form5* e = newEntry();
    e->Command1->click();
    ASSERT_FALSE(e->isVisible());
    EXPECT_EQ(stored(QStringLiteral("ftp1"), keys::SPass), QStringLiteral("secret"));
    EXPECT_EQ(stored(QStringLiteral("ftp1"), keys::TlsFp), QStringLiteral("<absent>"));
    EXPECT_EQ(stored(QStringLiteral("ftp1"), keys::TlsFpServer), QStringLiteral("<absent>"));

    // Deleting takes the whole record, the password with it, whatever the
    // address reads (an older version kept a record whose address was "999").
    leftover();
    select(QStringLiteral("ftp1"));
    prompts.expect(QStringLiteral("' の登録を削除します。よろしいですか？"), prompts::vbOK);
    manager->Item_del_Click();
    EXPECT_TRUE(settings::keys(QStringLiteral("ftp1")).isEmpty());
    settings::flush();
    EXPECT_FALSE(settings_file_bytes().contains("old pw"));
    EXPECT_EQ(read_server_list(), QByteArray());
}

TEST_F(ServerEditor, EditOfAnEntryWithoutARecordShowsTheTableDefaults)
{
    write_server_list("bare\r\n");
    manager->Server_load();
    select(QStringLiteral("bare"));
    manager->Command4_Click();
    Form5* e = manager->editor();
    EXPECT_EQ(e->Text5->text(), keys::LocalPathDefault);
    EXPECT_EQ(e->Text7->text(), keys::PortNoDefault);
    EXPECT_EQ(e->Text8->text(), keys::RetryCountDefault);
    EXPECT_EQ(e->Text9->text(), keys::RetryIntervalDefault);
    EXPECT_FALSE(e->Check1->isChecked());
    EXPECT_FALSE(e->Check2->isChecked());
    EXPECT_FALSE(e->Check3->isChecked());   // a record without the key: active mode
    EXPECT_TRUE(e->Text3->isEnabled());
    EXPECT_TRUE(e->Text4->isEnabled());
}

TEST_F(ServerEditor, PasvBoxIsSavedLoadedOnEditAndClearedForANewEntry)
{
    Form5* e = newEntry(QStringLiteral("p"));
    EXPECT_EQ(e->Check3->text(), QStringLiteral("PASVモード(&V)"));
    EXPECT_FALSE(e->Check3->isChecked());
    e->Check3->click();
    e->Command1->click();
    ASSERT_FALSE(e->isVisible());
    EXPECT_EQ(stored(QStringLiteral("p"), keys::Pasv), QStringLiteral("1"));

    // Edit shows the stored mode; a later New does not inherit it.
    select(QStringLiteral("p"));
    manager->Command4_Click();
    EXPECT_TRUE(e->Check3->isChecked());
    e->Command2->click();
    manager->Command3_Click();
    EXPECT_FALSE(e->Check3->isChecked());
    e->Command2->click();

    // Cleared on edit: saved as "0" and shown cleared the next time.
    select(QStringLiteral("p"));
    manager->Command4_Click();
    e->Check3->click();
    e->Command1->click();
    ASSERT_FALSE(e->isVisible());
    EXPECT_EQ(stored(QStringLiteral("p"), keys::Pasv), QStringLiteral("0"));
    select(QStringLiteral("p"));
    manager->Command4_Click();
    EXPECT_FALSE(e->Check3->isChecked());
}

TEST(ServerEntryChecks, NamesTheBoxAndTheCause)
{
    struct Case {
        const char* name;
        const char* host;
        const char* user;
        const char* cp;
        const char* problem;   // part of the message; nullptr: accepted
    };
    const Case cases[] = {
        {"ftp1", "ftp.example.jp", "alice", "UTF-8", nullptr},
        {"ftp1\n", "ftp.example.jp", "alice", "UTF-8", "「ｻｰﾊﾞｰ名」に改行やタブなどの制御文字"},
        {"ftp\r1", "ftp.example.jp", "alice", "UTF-8", "「ｻｰﾊﾞｰ名」に"},
        {"ftp1", "ftp.example.jp\r\n", "alice", "UTF-8", "「ｻｰﾊﾞｰｱﾄﾞﾚｽ」に"},
        {"ftp1", "ftp.example.jp", "al\tice", "UTF-8", "「ﾕｰｻﾞｰ名」に"},
        {"ftp1", "ftp.example.jp", "alice\x7f", "UTF-8", "「ﾕｰｻﾞｰ名」に"},
        // The store's own sections, in any case; a different name is fine.
        {"OPTIONS", "h", "u", "UTF-8", "「OPTIONS」はﾌﾟﾛｸﾞﾗﾑが設定の保存に使う名前"},
        {"options", "h", "u", "UTF-8", "「options」は"},
        {"Form_Size", "h", "u", "UTF-8", "「Form_Size」は"},
        {"FILE_SENTAKU", "h", "u", "UTF-8", "「FILE_SENTAKU」は"},
        {"file_size", "h", "u", "UTF-8", "「file_size」は"},
        {"ホスト名", "h", "u", "UTF-8", "「ホスト名」は"},
        {"ユーザー名", "h", "u", "UTF-8", "「ユーザー名」は"},
        {"パスワード", "h", "u", "UTF-8", "「パスワード」は"},
        {"OPTIONS ", "h", "u", "UTF-8", nullptr},
        {"OPTIONS2", "h", "u", "UTF-8", nullptr},
        // server.lst must hold the name in its code page.
        {"ｻｰﾊﾞｰ 表示～", "h", "u", "CP932", nullptr},
        {"ftp😀", "h", "u", "CP932", "ｻｰﾊﾞｰ名の「😀」はサーバーリスト（server.lst）の文字コード（CP932）で保存できない"},
        {"한국한", "h", "u", "CP932", "「한국」は"},
        {"ftp😀", "h", "u", "UTF-8", nullptr},
    };
    for (const Case& c : cases) {
        const QString problem = entry_checks::problem(QString::fromUtf8(c.name), QString::fromUtf8(c.host),
                                                      QString::fromUtf8(c.user), QByteArray(c.cp));
        if (c.problem)
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << c.name << " → " << problem.toStdString();
        else
            EXPECT_EQ(problem, QString()) << c.name;
    }
}

TEST_F(ServerEditor, NamesTheStoreOrTheListCannotKeepAreRefusedWithTheTypedTextKept)
{
    settings::save(keys::Options, keys::Mail, QStringLiteral("me@example.org"));
    const char* names[] = {"ftp1\n", "  OPTIONS", "options"};
    for (const char* typed : names) {
        Form5* e = newEntry(QString::fromUtf8(typed));
        prompts.expect(QStringLiteral("ｻｰﾊﾞｰ名"));
        e->Command1->click();
        ASSERT_TRUE(prompts.allUsed()) << typed;
        EXPECT_EQ(prompts.seen().last().title, QStringLiteral("登録エラー"));
        EXPECT_EQ(prompts.seen().last().icon, prompts::vbExclamation);
        EXPECT_TRUE(e->isVisible()) << typed;
        EXPECT_EQ(e->Text1->text(), QString::fromUtf8(typed));
    }
    EXPECT_EQ(read_server_list(), QByteArray());
    EXPECT_EQ(settings::keys(keys::Options), QStringList{keys::Mail});
    EXPECT_EQ(settings::keys(QStringLiteral("ftp1\n")), QStringList());
}

TEST_F(ServerEditor, ReturnInABoxSavesTheEntryInsteadOfOpeningThePicker)
{
    Form5* e = newEntry();
    ASSERT_TRUE(e->isVisible());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(e->Text2, &press);
    EXPECT_TRUE(wait_until([&] { return !e->isVisible(); }, 2000));
    EXPECT_EQ(e->findChild<Form10*>(), nullptr);
    EXPECT_EQ(read_server_list(), QByteArray("ftp1\r\n"));
}

TEST_F(ServerEditor, FolderButtonWritesThePickedFolderAndTheEntrySavesIt)
{
    const QString work = env.scratch() + QStringLiteral("/ftp");
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/inner")));
    const QString oldWork = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    const QString start = drives::from_native(work);

    Form5* e = newEntry();
    e->Text5->setText(QStringLiteral("typed"));
    e->Command3->click();
    Form10* picker = e->findChild<Form10*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->path(), start);
    // Cancel leaves the box alone.
    picker->Command2->click();
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(e->Text5->text(), QStringLiteral("typed"));

    // The next opening shows the folder last shown, however the process's
    // working folder moved meanwhile.
    ASSERT_TRUE(picker->setPath(start + QStringLiteral("\\inner")));
    ASSERT_TRUE(QDir::setCurrent(env.scratch()));
    e->Command3_Click();
    EXPECT_EQ(e->findChild<Form10*>(), picker);
    EXPECT_EQ(picker->path(), start + QStringLiteral("\\inner"));
    picker->Command1->click();
    EXPECT_EQ(e->Text5->text(), start + QStringLiteral("\\inner"));

    // What the picker gives passes the editor's folder check.
    e->Command1->click();
    EXPECT_EQ(prompts.count(), 0);
    EXPECT_EQ(stored(QStringLiteral("ftp1"), keys::SLocalPath), start + QStringLiteral("\\inner"));
    QDir::setCurrent(oldWork);
}

} // namespace
