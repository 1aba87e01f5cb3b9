// The e-mail account model without a server: the Facebook parameter list and its escapes (read back by
// the test server's splitter), what the setters mark, the relations an account is made with, and the
// address list's rules.
#include "emailaccount.h"

#include "testserver/escapedlist.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TFacebookListCase
{
    const char *Page, *Token, *Subject, *Note;
    const char *List;
};

struct TListFree
{
    void operator()(TRQObjectList *List) const { TRQObjectList::FreeAll(List); }
};

// Nodes as the editor's node list holds them.
std::unique_ptr<TEmailServerList, TListFree> Nodes(std::initializer_list<const char *> Names)
{
    std::unique_ptr<TEmailServerList, TListFree> list(new TEmailServerList);
    for (const char *n : Names)
        list->Add(new TEmailServer(QString::fromUtf8(n)));
    list->SetAllSaved();
    return list;
}

} // namespace

TEST(EmailAccountModel, FacebookParamListEscapesEachValue)
{
    const TFacebookListCase cases[] = {
        {"a~b", "", "", "", "facebook_page~a\\~b~facebook_token~~facebook_subj~~facebook_note~"},
        {"", "", "", "", "facebook_page~~facebook_token~~facebook_subj~~facebook_note~"},
        // A backslash followed by a tilde: a backslash before each, three before the tilde.
        {"\\~", "t", "s", "n", "facebook_page~\\\\\\~~facebook_token~t~facebook_subj~s~facebook_note~n"},
        {"Page", "tok\\en", "From $NAME ($FBID)", "x~", "facebook_page~Page~facebook_token~tok\\\\en~facebook_subj~From "
                                                          "$NAME ($FBID)~facebook_note~x\\~"},
    };
    std::unique_ptr<TAccountWorkItem> account(TAccountWorkItem::Create(nullptr, nullptr, "fb"));
    account->SetWorkItemType(wiFacebook);
    auto *data = dynamic_cast<TFacebookWIData *>(account->GetWIData());
    ASSERT_TRUE(data);
    for (const TFacebookListCase &c : cases) {
        data->SetPage(QString::fromUtf8(c.Page));
        data->SetToken(QString::fromUtf8(c.Token));
        data->SetSubject(QString::fromUtf8(c.Subject));
        data->SetNote(QString::fromUtf8(c.Note));
        const QString list = data->GetParamList();
        EXPECT_EQ(list, QString::fromUtf8(c.List)) << c.Page;
        // The server's splitter gives the four names and values back.
        EXPECT_EQ(SplitEscapedList(list),
                  QStringList({"facebook_page", c.Page, "facebook_token", c.Token, "facebook_subj", c.Subject,
                               "facebook_note", c.Note}))
            << c.Page;
    }
}

TEST(EmailAccountModel, FacebookSettingsReadByExactName)
{
    std::unique_ptr<TAccountWorkItem> account(TAccountWorkItem::Create(nullptr, nullptr, "fb"));
    EXPECT_EQ(account->GetWIData(), nullptr); // type 0: no settings
    account->SetWorkItemType(wiFacebook);
    auto *data = dynamic_cast<TFacebookWIData *>(account->GetWIData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->DBName(), "facebook");
    EXPECT_EQ(data->Owner(), account.get());
    EXPECT_TRUE(data->IsNew()); // a new account reads nothing
    EXPECT_EQ(account->GetWIData(), data);
    data->SetParam("facebook_page", "North");
    data->SetParam("facebook_token", "T");
    data->SetParam("facebook_subj", "S");
    data->SetParam("facebook_note", "N");
    data->SetParam("Facebook_note", "ignored");
    data->SetParam("facebook_other", "ignored");
    EXPECT_EQ(data->Page(), "North");
    EXPECT_EQ(data->LoadedPage(), "North");
    EXPECT_EQ(data->Token(), "T");
    EXPECT_EQ(data->Subject(), "S");
    EXPECT_EQ(data->Note(), "N");
    EXPECT_FALSE(data->PageChanged());
    data->SetPage("north");
    EXPECT_TRUE(data->PageChanged()); // exact comparison
    EXPECT_TRUE(account->IsChanged());
    // What is saved becomes what is loaded.
    account->SetSaved();
    EXPECT_FALSE(data->PageChanged());
    EXPECT_TRUE(data->IsSaved());
}

TEST(EmailAccountModel, AccountsAreMadeWithARelationPerNode)
{
    auto nodes = Nodes({"node2@quor", "node1@quor", "node3@quor"});
    std::unique_ptr<TAccountEmail> account(TAccountEmail::Create(nullptr, nodes.get(), "a@pop.example"));
    EXPECT_TRUE(account->IsNew());
    EXPECT_TRUE(account->Loaded());
    EXPECT_EQ(account->GuiName(), "a@pop.example");
    EXPECT_EQ(account->PopPort(), 110);
    ASSERT_EQ(account->Relations().Count(), 3);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        TAccountSrvRel *rel = account->Relation(i);
        names << rel->DBName();
        EXPECT_FALSE(rel->RelationExists());
        EXPECT_TRUE(rel->IsSaved());
        EXPECT_EQ(rel->Owner(), account.get());
    }
    EXPECT_EQ(names, nodes->Texts()); // the node list's order
    account->SetSaved();
    account->SetRelation("NODE1@quor", true); // the exact name only
    EXPECT_TRUE(account->IsSaved());
    account->SetRelation("node1@quor", true);
    EXPECT_TRUE(account->RelationOf("node1@quor")->RelationExists());
    EXPECT_TRUE(account->IsChildChanged());
    EXPECT_FALSE(account->IsSelfChanged());
    account->SetSaved();
    EXPECT_TRUE(account->RelationOf("node1@quor")->IsSaved());

    // No node list, or an empty one: no relations, and setting one does nothing.
    std::unique_ptr<TEmailServerList, TListFree> none(new TEmailServerList);
    for (const TRQObjectList *list : {static_cast<const TRQObjectList *>(nullptr),
                                      static_cast<const TRQObjectList *>(none.get())}) {
        std::unique_ptr<TAccountWorkItem> wi(TAccountWorkItem::Create(nullptr, list, "wi"));
        EXPECT_EQ(wi->Relations().Count(), 0);
        wi->SetSaved();
        wi->SetRelation("node1@quor", true);
        EXPECT_TRUE(wi->IsSaved());
    }

    // A relation takes the flag of another relation, and false from anything else.
    TAccountSrvRel copy(*nodes->GetRQObject(0), account.get());
    copy.Assign(*account->RelationOf("node1@quor"));
    EXPECT_TRUE(copy.RelationExists());
    copy.Assign(*nodes->GetRQObject(0));
    EXPECT_FALSE(copy.RelationExists());
}

TEST(EmailAccountModel, SettersMarkOnlyRealChanges)
{
    std::unique_ptr<TAccountEmail> account(TAccountEmail::Create(nullptr, nullptr, "a@pop.example"));
    account->SetUserId("a");
    account->SetPopName("pop.example");
    EXPECT_EQ(account->UserId(), "a");
    account->SetSaved();
    // Once stored, the user and the POP server stay.
    account->SetUserId("b");
    account->SetPopName("other.example");
    EXPECT_EQ(account->UserId(), "a");
    EXPECT_EQ(account->PopName(), "pop.example");
    EXPECT_TRUE(account->IsSaved());
    account->SetPopPort(110);
    account->SetSmtpName("");
    account->SetPublicAddresses({});
    EXPECT_TRUE(account->IsSaved());
    account->SetPublicAddressText("x@a.example;y@a.example;x@a.example");
    EXPECT_EQ(account->PublicAddresses(), QStringList({"x@a.example", "y@a.example"})); // a repeat kept once
    EXPECT_TRUE(account->IsSelfChanged());
    account->SetSaved();
    account->SetPublicAddressText("x@a.example;y@a.example");
    account->AddPublicAddress("y@a.example");
    EXPECT_TRUE(account->IsSaved());
    // Strict delimiting: only ";" splits, blanks stay in the entries.
    account->SetPublicAddressText(" x@a.example ; ;y@a.example");
    EXPECT_EQ(account->PublicAddresses(), QStringList({" x@a.example ", " ", "y@a.example"}));
    EXPECT_EQ(account->PublicAddressText(), " x@a.example ; ;y@a.example");

    TSmtpServer server("smtp.example");
    EXPECT_TRUE(server.IsNew());
    EXPECT_EQ(server.Port(), 25);
    EXPECT_TRUE(server.Auth());
    EXPECT_EQ(server.Method(), smCramMd5);
    server.SetSaved();
    server.SetPort(25);
    server.SetAuth(true);
    server.SetMethod(smCramMd5);
    server.SetMethod(-1);
    server.SetMethod(3);
    EXPECT_TRUE(server.IsSaved());
    server.SetMethod(smLogin);
    EXPECT_TRUE(server.IsSelfChanged());
    EXPECT_EQ(server.MethodText(), "login");
    // A method the table lacks is kept as read until a known one is chosen.
    server.SetSaved();
    server.ReadMethodText("ntlm");
    EXPECT_EQ(server.Method(), -1);
    EXPECT_EQ(server.MethodText(), "ntlm");
    EXPECT_TRUE(server.IsSaved());
    server.SetMethod(smPlain);
    EXPECT_EQ(server.MethodText(), "plain");

    TEmailServer node("n@quor");
    EXPECT_EQ(node.ServerType(), seEmail);
    node.SetSaved();
    node.SetServerType(seEmail);
    EXPECT_TRUE(node.IsSaved());
    node.SetServerType(seWorkItem);
    EXPECT_TRUE(node.IsSelfChanged());

    TAccountServer pair;
    EXPECT_TRUE(pair.IsSaved());
    EXPECT_TRUE(pair.DBName().isEmpty());
}
