/*
 * Mirrors the server's address books as a tree in memory: books at the top, then folders that own
 * their subfolders and entries. A folder's contents are read by LoadContents and an entry's
 * remaining fields by LoadDetails, so an object may exist long before its data does. Edits, moves
 * and deletions call the server first through PhonebookConn, in the name of PhonebookActiveUser,
 * and then adjust the tree. Folder items are kept sorted by display text, so an object leaves its
 * parent's list before its text changes and joins it again afterwards.
 */
#include "phonebook.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/textutils.h"
#include "connection/appsrvconn.h"
#include "connection/session/rquser.h"

#include <QCoreApplication>

#include <memory>

namespace {

// Not owned: nothing here deletes it, so whoever sets it must keep it alive until it is replaced.
// Null means the logged-in session's connection is used, and GPhonebookUser is then ignored.
TAppSrvConn *GPhonebookConn = nullptr;
QString GPhonebookUser;

QString PbTr(const char *Text)
{
    return QCoreApplication::translate("Phonebook", Text);
}

// Applies no default to the texts. Callers run FillCommonName beforehand, otherwise an empty cn
// would be sent as it is.
TPhonebookEntryAttrs ToAttrs(const TPhonebookEntryTexts &t, const QByteArray &picture)
{
    TPhonebookEntryAttrs a;
    a.cn = t.cn;
    a.sn = t.sn;
    a.givenName = t.givenName;
    a.telephoneNumber = t.telephoneNumber;
    a.mobile = t.mobile;
    a.homePhone = t.homePhone;
    a.exchange = t.exchange;
    a.facsimilePhoneNumber = t.facsimilePhoneNumber;
    a.mail = t.mail;
    a.notes = t.notes;
    a.pager = t.pager;
    a.title = t.title;
    a.street = t.street;
    a.postOfficeBox = t.postOfficeBox;
    a.postalCode = t.postalCode;
    a.postalAddress = t.postalAddress;
    // An entry without a picture sends an array of no elements, never a missing value.
    a.jpegPhoto = picture.isNull() ? QByteArray("") : picture;
    a.uid = t.uid;
    a.o = t.o;
    a.ou = t.ou;
    a.c = t.c;
    return a;
}

} // namespace

// Takes a plain int, so a value outside the enumeration, such as 3, reaches the default branch and
// throws before a server call is made with it.
QString PhonebookTypeToStr(int Type)
{
    switch (Type) {
    case pbSystem:
        return QStringLiteral("system");
    case pbOrgArea:
        return QStringLiteral("orgArea");
    case pbUser:
        return QStringLiteral("user");
    default:
        throw EConvertError(QStringLiteral("Unknown TPhoneBookType"));
    }
}

// Connection and user are set as a pair because the two getters below choose their source by the
// connection alone. Passing null for Conn returns both to the session, whatever ActiveUser holds.
void SetPhonebookServer(TAppSrvConn *Conn, const QString &ActiveUser)
{
    GPhonebookConn = Conn;
    GPhonebookUser = ActiveUser;
}

// Tries the connection that was set, then the session user's, and throws when neither exists.
// Callers can therefore use the returned reference without a check.
TAppSrvConn &PhonebookConn()
{
    if (GPhonebookConn)
        return *GPhonebookConn;
    if (TAdminUser *user = CurrentUser())
        if (TAppSrvConn *conn = user->AppServer())
            return *conn;
    throw ERQException(QStringLiteral("Phonebook"), QStringLiteral("PhonebookConn"),
                       QStringLiteral("No application server"));
}

// Tests the same pointer as PhonebookConn, so the user id belongs to the connection in use. A set
// connection with an empty user gives that empty text and does not fall back to the session; with
// no session either, the result is a null string.
QString PhonebookActiveUser()
{
    if (GPhonebookConn)
        return GPhonebookUser;
    if (TAdminUser *user = CurrentUser())
        return user->UserIdText();
    return QString();
}

// The order is a contract shared by PhonebookAttrCaption, the field tables in Attr and SetAttr,
// and PhonebookPhotoAttr. Position 3, for example, is telephoneNumber in each of them, and
// position 16 is the photo. A new attribute must go into the same place everywhere, together with
// the upper bound of 20 in Attr and SetAttr.
const QStringList PhonebookAttrName = {
    QStringLiteral("cn"),         QStringLiteral("sn"),
    QStringLiteral("givenName"),  QStringLiteral("telephoneNumber"),
    QStringLiteral("mobile"),     QStringLiteral("homePhone"),
    QStringLiteral("exchange"),   QStringLiteral("facsimilePhoneNumber"),
    QStringLiteral("mail"),       QStringLiteral("notes"),
    QStringLiteral("pager"),      QStringLiteral("title"),
    QStringLiteral("street"),     QStringLiteral("postOfficeBox"),
    QStringLiteral("postalCode"), QStringLiteral("postalAddress"),
    QStringLiteral("jpegPhoto"),  QStringLiteral("uid"),
    QStringLiteral("o"),          QStringLiteral("ou"),
    QStringLiteral("c")};

// Matched to PhonebookAttrName by index, not by text: position 15 shows "Town" for the
// postalAddress column.
const QStringList PhonebookAttrCaption = {
    PbTr("Common Name"), PbTr("Surname"), PbTr("First name"),  PbTr("Telephone number"),     PbTr("Mobile"),
    PbTr("Home"),        PbTr("Exchange"), PbTr("Fax"),        PbTr("Email"),                PbTr("Notes"),
    PbTr("Pager"),       PbTr("Title"),   PbTr("Street"),      PbTr("PO Box"),               PbTr("Postal code"),
    PbTr("Town"),        PbTr("Photo"),   PbTr("User ID"),     PbTr("Company/Organisation"), PbTr("Department"),
    PbTr("Country")};

// ---- TPhonebookEntryTexts ------------------------------------------------------------------------------

QString TPhonebookEntryTexts::Attr(int Position) const
{
    // Slot 16 stays null because the picture is not a text. It keeps the later slots aligned, so
    // uid is at 17 and c at 20.
    const QString *fields[] = {&cn,     &sn,           &givenName,     &telephoneNumber, &mobile,
                               &homePhone, &exchange,  &facsimilePhoneNumber, &mail, &notes,
                               &pager,  &title,        &street,        &postOfficeBox,   &postalCode,
                               &postalAddress, nullptr, &uid,          &o,               &ou,
                               &c};
    // The range test must come first, as it guards the array access in the last condition.
    // Positions such as -1, 16 and 21 all give a null string.
    if (Position < 0 || Position > 20 || !fields[Position])
        return QString();
    return *fields[Position];
}

void TPhonebookEntryTexts::SetAttr(int Position, const QString &Value)
{
    // Must list the fields in the same order as the table in Attr, or a value written at one
    // position would be read back at another.
    QString *fields[] = {&cn,     &sn,           &givenName,     &telephoneNumber, &mobile,
                         &homePhone, &exchange,  &facsimilePhoneNumber, &mail, &notes,
                         &pager,  &title,        &street,        &postOfficeBox,   &postalCode,
                         &postalAddress, nullptr, &uid,          &o,               &ou,
                         &c};
    if (Position >= 0 && Position <= 20 && fields[Position])
        *fields[Position] = Value;
}

// ---- TRQPhonebookObject --------------------------------------------------------------------------------

TRQPhonebookObject::TRQPhonebookObject(const QString &Name) : TRQObject(QString(), Name, nullptr, Name) {}

// Permissive default; folders, books and entries each replace it with their own rule.
bool TRQPhonebookObject::CanMoveTo(const TRQPhonebookObject *) const
{
    return true;
}

// Changes memory only, so the server call has to succeed first. The old parent must drop the item
// before FParent is overwritten, since that pointer is the only way to reach it. SetPhonebookId is
// virtual: for a folder it also renumbers the items loaded below it. Target must not be null.
void TRQPhonebookObject::Relink(TRQPhonebookFolder *Target)
{
    if (FParent)
        FParent->RemoveItem(this);
    FParent = Target;
    SetPhonebookId(Target->PhonebookId());
    Target->AddItem(this);
}

// ---- TRQPhonebookFolder --------------------------------------------------------------------------------

TRQPhonebookFolder::TRQPhonebookFolder(const QString &Name, TRQPhonebookFolder *Parent, int FolderId,
                                       int PhonebookId)
    : TRQPhonebookObject(Name), FFolderId(FolderId)
{
    // Records the parent without joining its list; the creator calls AddItem or, as LoadFromDB
    // does, adds the folder itself.
    SetParent(Parent);
    // Names the base version directly, as a folder under construction has no items to pass the id
    // on to.
    TRQPhonebookObject::SetPhonebookId(PhonebookId);
    FItems.SetSorted(true);
    // Two items may share a display text, for example two people of the same name, and both must
    // stay listed.
    FItems.SetDuplicates(dupAccept);
}

TRQPhonebookFolder::~TRQPhonebookFolder()
{
    // A folder owns its items, so deleting it frees the whole loaded subtree. An item deleted on
    // its own must therefore leave this list first, or it would be freed twice.
    FItems.FreeObjects();
}

TRQPhonebookFolder *TRQPhonebookFolder::CreateInDB(const QString &Name, TRQPhonebookFolder *Parent)
{
    // The id stays -1 until the server returns the real one. The unique_ptr frees the folder if
    // the call throws, and ownership passes to Parent only once AddItem is done.
    auto folder = std::make_unique<TRQPhonebookFolder>(Name, Parent, -1, Parent->PhonebookId());
    folder->FFolderId = PhonebookConn().PhonebookAddFolder(PhonebookActiveUser(), Parent->FolderId(), Name);
    Parent->AddItem(folder.get());
    return folder.release();
}

// Adds to whatever FItems already holds and applies no limit. LoadContents and ReloadContents see
// to it that the folder is ready for this and call ApplyCap afterwards.
void TRQPhonebookFolder::LoadFromDB()
{
    TAppSrvDataSet &ds = PhonebookConn().PhonebookGetFolderContent(PhonebookActiveUser(), FFolderId);
    // Every item is made before any joins the list, so a failed read adds nothing.
    std::vector<std::unique_ptr<TRQPhonebookObject>> made;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const int folderId = ds.FieldValue(QStringLiteral("folder_id")).toInt();
        // Rows of both kinds arrive in one result: a nonzero folder_id marks a subfolder, and zero
        // marks an entry, identified by entry_id.
        if (folderId != 0) {
            made.push_back(std::make_unique<TRQPhonebookFolder>(
                ds.FieldValue(QStringLiteral("gui_description")).toString(), this, folderId, PhonebookId()));
        } else {
            // The null folder keeps the constructor from adding the entry to a list at once;
            // parent and book id are set by hand below. Only uid, givenName and sn are known here,
            // so the entry stays unloaded until LoadDetails.
            auto entry = std::make_unique<TRQPhonebookEntry>(
                nullptr, ds.FieldValue(QStringLiteral("uid")).toString(),
                ds.FieldValue(QStringLiteral("givenName")).toString(),
                ds.FieldValue(QStringLiteral("sn")).toString(),
                ds.FieldValue(QStringLiteral("entry_id")).toInt());
            entry->SetParent(this);
            entry->SetPhonebookId(PhonebookId());
            made.push_back(std::move(entry));
        }
    }
    ds.Close();
    for (auto &item : made)
        FItems.Add(item.release());
    SetLoaded(true);
}

// Remembers the count before the cut, which is how LoadContents later knows that there was more.
// With 201 items, FLoadedCount becomes 201 and the item at index 200, the last in sort order, is
// removed and deleted, leaving 200. With exactly 200 nothing is dropped.
void TRQPhonebookFolder::ApplyCap()
{
    FLoadedCount = FItems.Count();
    if (FLoadedCount == MaxItems + 1) {
        TRQObject *dropped = FItems.GetRQObject(MaxItems);
        FItems.DeleteIndex(MaxItems);
        delete dropped;
    }
}

bool TRQPhonebookFolder::LoadContents()
{
    if (!Loaded()) {
        LoadFromDB();
        ApplyCap();
    }
    // Compares the count noted at load time, not the present one, so items added or removed since
    // then do not change the answer.
    return FLoadedCount != MaxItems + 1;
}

// On success the former items are deleted, including everything loaded below them, so pointers
// taken from this folder earlier become invalid. New subfolders start unloaded. On failure the
// same objects go back in and FLoadedCount keeps its value.
void TRQPhonebookFolder::ReloadContents()
{
    TRQObjectList old;
    old.SetSorted(false);
    for (TRQObject *item : FItems)
        old.Add(item);
    // Empties the list without freeing anything: the objects live on through old until the new
    // read has succeeded.
    FItems.Clear();
    SetLoaded(false);
    try {
        LoadFromDB();
    } catch (...) {
        // A failed read keeps the items it had.
        for (TRQObject *item : old)
            FItems.Add(item);
        SetLoaded(true);
        throw;
    }
    old.FreeObjects();
    ApplyCap();
}

void TRQPhonebookFolder::AddItem(TRQPhonebookObject *Item)
{
    FItems.Add(Item);
}

void TRQPhonebookFolder::RemoveItem(TRQPhonebookObject *Item)
{
    FItems.Remove(Item);
}

// The folder leaves its parent's list under the old name and joins it under the new one, because
// changing the name in place would leave the sorted list out of order. A root folder has no parent
// and only changes its names.
void TRQPhonebookFolder::Rename(const QString &NewName)
{
    PhonebookConn().PhonebookChangeFolder(PhonebookActiveUser(), FFolderId, NewName);
    TRQPhonebookFolder *parent = Parent();
    if (parent)
        parent->RemoveItem(this);
    SetDBName(NewName);
    SetGuiName(NewName);
    if (parent)
        parent->AddItem(this);
}

// Copying "Sales" starts from "Copy of Sales", in the translated wording. A candidate counts as
// taken if an item in List shows the same text in any letter case, so only items present in memory
// are considered.
QString TRQPhonebookFolder::CopyName(const QString &Name, const TRQObjectList &List)
{
    const QString base = PbTr("Copy of %s").replace(QStringLiteral("%s"), Name);
    return MakeUniqueName(
        base,
        [&List](const QString &Candidate) {
            for (TRQObject *item : List)
                if (item->DisplayText().compare(Candidate, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        },
        QStringLiteral("(%1)"));
}

// The server copies the contents; in memory the copy starts empty and unloaded, and its items are
// read when LoadContents is called on it.
TRQPhonebookObject *TRQPhonebookFolder::CopyTo(TRQPhonebookFolder *Target)
{
    const QString name = CopyName(GuiName(), Target->Items());
    const int id = PhonebookConn().PhonebookCopyFolder(PhonebookActiveUser(), FFolderId, Target->FolderId(), name);
    auto *copy = new TRQPhonebookFolder(name, Target, id, Target->PhonebookId());
    Target->AddItem(copy);
    return copy;
}

// Refuses what is not a folder (a null Target included), the folder itself, its present parent and
// anything below it. Folders are compared by id, not by pointer.
bool TRQPhonebookFolder::CanMoveTo(const TRQPhonebookObject *Target) const
{
    const auto *target = dynamic_cast<const TRQPhonebookFolder *>(Target);
    if (!target || target->FolderId() == FFolderId)
        return false;
    if (Parent() && target->FolderId() == Parent()->FolderId())
        return false;
    // Walks from the target up to the root to prevent a cycle. If folder 5 holds 6 and 6 holds 7,
    // moving 5 into 7 visits 6, then 5, and is refused.
    for (const TRQPhonebookFolder *up = target->Parent(); up; up = up->Parent())
        if (up->FolderId() == FFolderId)
            return false;
    return true;
}

// Does not repeat the checks of CanMoveTo, so callers ask that first.
void TRQPhonebookFolder::MoveTo(TRQPhonebookFolder *Target)
{
    PhonebookConn().PhonebookMoveFolder(PhonebookActiveUser(), FFolderId, Target->FolderId());
    Relink(Target);
}

// Ends with delete this, which also frees the loaded items below. Neither the folder nor those
// items may be used after the call returns; if the server call throws, the folder is still valid.
void TRQPhonebookFolder::DeleteFromBook()
{
    PhonebookConn().PhonebookDelFolder(PhonebookActiveUser(), FFolderId);
    if (Parent())
        Parent()->RemoveItem(this);
    delete this;
}

// Subfolders pass the id further down through the virtual call. Folders not yet loaded need
// nothing more, since LoadFromDB gives new items the folder's current id. The cast relies on the
// list holding phonebook objects only.
void TRQPhonebookFolder::SetPhonebookId(int Value)
{
    TRQPhonebookObject::SetPhonebookId(Value);
    for (TRQObject *item : FItems)
        static_cast<TRQPhonebookObject *>(item)->SetPhonebookId(Value);
}

// ---- TRQPhonebookRootFolder ----------------------------------------------------------------------------

TRQPhonebookRootFolder::TRQPhonebookRootFolder(const QString &Name, bool AnalyzePhoneNumber, int FolderId,
                                               int PhonebookId)
    : TRQPhonebookFolder(Name, nullptr, FolderId, PhonebookId), FAnalyzePhoneNumber(AnalyzePhoneNumber)
{
}

// The new book belongs to no list yet. The caller takes ownership and has to pass it to AddBook,
// as CopyTo throws without a list.
TRQPhonebookRootFolder *TRQPhonebookRootFolder::CreateInDB(const QString &OrgAreaName, bool AnalyzePhoneNumber,
                                                           TPhoneBookType Scope, const QString &Name)
{
    const QString scope = PhonebookTypeToStr(Scope);
    int bookId = -1, folderId = -1;
    PhonebookConn().PhonebookAdd(PhonebookActiveUser(), OrgAreaName, Name, scope, bookId, folderId);
    return new TRQPhonebookRootFolder(Name, AnalyzePhoneNumber, folderId, bookId);
}

void TRQPhonebookRootFolder::SetAnalyzePhoneNumber(bool Value)
{
    // An unchanged value costs no server call.
    if (Value == FAnalyzePhoneNumber)
        return;
    PhonebookConn().PhonebookChange(PhonebookActiveUser(), PhonebookId(), Value ? 1 : 0);
    FAnalyzePhoneNumber = Value;
}

// Copies the flag in memory only, without telling the server, and only if the template is itself a
// book.
void TRQPhonebookRootFolder::Assign(const TRQObject &Template)
{
    TRQPhonebookFolder::Assign(Template);
    if (const auto *book = dynamic_cast<const TRQPhonebookRootFolder *>(&Template))
        FAnalyzePhoneNumber = book->FAnalyzePhoneNumber;
}

TRQPhonebookObject *TRQPhonebookRootFolder::CopyTo(TRQPhonebookFolder *)
{
    // The list supplies both the scope for the copy and the names it must not clash with, so a
    // book outside a list cannot be copied.
    TRQPhonebookList *list = BookList();
    if (!list)
        throw ERQException(QStringLiteral("Phonebook"), QStringLiteral("PhonebookCopy"),
                           QStringLiteral("The address book belongs to no list"));
    const QString name = CopyName(GuiName(), *list);
    int bookId = -1, folderId = -1;
    PhonebookConn().PhonebookCopy(PhonebookActiveUser(), PhonebookId(), name, PhonebookTypeToStr(list->Scope()),
                                  bookId, folderId);
    auto *copy = new TRQPhonebookRootFolder(name, FAnalyzePhoneNumber, folderId, bookId);
    list->AddBook(copy);
    return copy;
}

void TRQPhonebookRootFolder::DeleteFromBook()
{
    PhonebookConn().PhonebookDel(PhonebookActiveUser(), PhonebookId());
}

// ---- TRQPhonebookList ----------------------------------------------------------------------------------

TRQPhonebookList::TRQPhonebookList(TPhoneBookType Scope) : FScope(Scope)
{
    SetSorted(false);
}

TRQPhonebookList::TRQPhonebookList(const QString &OrgAreaName, TPhoneBookType Scope)
    : FScope(Scope), FOrgAreaName(OrgAreaName)
{
    SetSorted(false);
    TAppSrvDataSet &ds =
        PhonebookConn().PhonebookGetByScope(PhonebookActiveUser(), PhonebookTypeToStr(Scope), OrgAreaName);
    // A flag value above zero means that phone numbers are analyzed; zero or an empty field means
    // they are not.
    for (ds.First(); !ds.Eof(); ds.Next())
        AddBook(new TRQPhonebookRootFolder(ds.FieldValue(QStringLiteral("gui_description")).toString(),
                                           ds.FieldValue(QStringLiteral("analyze_phone_number")).toInt() > 0,
                                           ds.FieldValue(QStringLiteral("folder_id")).toInt(),
                                           ds.FieldValue(QStringLiteral("phonebook_id")).toInt()));
    ds.Close();
}

// Sets the back pointer that the book's CopyTo depends on, so books should be added this way and
// not with a bare Add.
void TRQPhonebookList::AddBook(TRQPhonebookRootFolder *Book)
{
    Book->SetBookList(this);
    Add(Book);
}

// ---- TRQPhonebookEntry ---------------------------------------------------------------------------------

TRQPhonebookEntry::TRQPhonebookEntry(TRQPhonebookFolder *Folder, const QString &Uid, const QString &GivenName,
                                     const QString &Surname, int EntryId)
    : TRQPhonebookObject(QString()), FEntryId(EntryId)
{
    // The texts must be set before AddItem below, because the sorted list places the entry by its
    // display text, which is built from givenName and sn.
    FTexts.uid = Uid;
    FTexts.givenName = GivenName;
    FTexts.sn = Surname;
    // Without a folder the entry joins no list, and its creator must set the book id and take care
    // of its lifetime.
    if (Folder) {
        SetParent(Folder);
        SetPhonebookId(Folder->PhonebookId());
        Folder->AddItem(this);
    }
}

// Fills only an empty cn: "Jane" and "Doe" give "Jane Doe", while a cn entered by the user is
// kept. Missing names still leave the single space between them.
void TRQPhonebookEntry::FillCommonName(TPhonebookEntryTexts &Texts)
{
    if (Texts.cn.isEmpty())
        Texts.cn = Texts.givenName + QLatin1Char(' ') + Texts.sn;
}

TRQPhonebookEntry *TRQPhonebookEntry::CreateInDB(TRQPhonebookFolder *Folder, const QByteArray &Picture,
                                                 const TPhonebookEntryTexts &Texts)
{
    TPhonebookEntryTexts texts = Texts;
    FillCommonName(texts);
    // Turns a null picture into an empty one, so that FPhoto holds the same value that is sent.
    const QByteArray picture = Picture.isNull() ? QByteArray("") : Picture;
    const int id = PhonebookConn().PhonebookAddEntry(PhonebookActiveUser(), Folder->FolderId(),
                                                     ToAttrs(texts, picture));
    auto *entry = new TRQPhonebookEntry(Folder, texts.uid, texts.givenName, texts.sn, id);
    // The constructor took only three texts, so the full set, including the filled-in cn, is
    // stored here. Marking the entry loaded spares a later LoadDetails from reading back what was
    // just sent.
    entry->FTexts = texts;
    entry->FPhoto = picture;
    entry->SetLoaded(true);
    return entry;
}

// Replaces the picture and all texts together. A caller changing one field must pass the others
// too, so an entry that is not yet loaded needs LoadDetails first, or its missing fields would be
// overwritten with empty ones.
void TRQPhonebookEntry::ChangeEntryInDB(const QByteArray &Picture, const TPhonebookEntryTexts &Texts)
{
    TPhonebookEntryTexts texts = Texts;
    FillCommonName(texts);
    const QByteArray picture = Picture.isNull() ? QByteArray("") : Picture;
    PhonebookConn().PhonebookChangeEntry(PhonebookActiveUser(), FEntryId, ToAttrs(texts, picture));
    TRQPhonebookFolder *parent = Parent();
    if (parent)
        parent->RemoveItem(this);
    FTexts = texts;
    FPhoto = picture;
    SetLoaded(true);
    if (parent)
        parent->AddItem(this); // the display text may have changed its place
}

// Reads the entry once; later calls return at once until the loaded mark is cleared.
void TRQPhonebookEntry::LoadDetails()
{
    if (Loaded())
        return;
    TAppSrvDataSet &ds = PhonebookConn().PhonebookGetEntry(PhonebookActiveUser(), FEntryId);
    ds.First();
    // No row for this id: the entry keeps its present texts and stays unloaded, so the next call
    // asks the server again.
    if (ds.Eof()) {
        ds.Close();
        return;
    }
    // Collected in a local first, so a read that throws halfway leaves the entry unchanged.
    TPhonebookEntryTexts texts;
    for (int i = 0; i < PhonebookAttrName.size(); ++i)
        if (i != PhonebookPhotoAttr)
            texts.SetAttr(i, ds.FieldValue(PhonebookAttrName[i]).toString());
    QByteArray photo = ds.FieldValue(QStringLiteral("jpegPhoto")).toByteArray();
    if (photo.isNull())
        photo = QByteArray("");
    ds.Close();
    TRQPhonebookFolder *parent = Parent();
    // The names on the server may differ from those the folder was listed with, so the entry is
    // taken out and sorted in afresh.
    if (parent)
        parent->RemoveItem(this);
    FTexts = texts;
    FPhoto = photo;
    SetLoaded(true);
    if (parent)
        parent->AddItem(this);
}

QString TRQPhonebookEntry::GetDisplayText() const
{
    return FTexts.givenName + QLatin1Char(' ') + FTexts.sn;
}

// Entries from a folder listing or a search have no cn before LoadDetails, so the display text
// stands in for it.
QString TRQPhonebookEntry::GetCommonName() const
{
    return FTexts.cn.isEmpty() ? GetDisplayText() : FTexts.cn;
}

// The constructor adds the copy to Target and gives it Target's book id. It carries only the three
// listed texts and stays unloaded, so LoadDetails fetches the rest under the new id.
TRQPhonebookObject *TRQPhonebookEntry::CopyTo(TRQPhonebookFolder *Target)
{
    const int id = PhonebookConn().PhonebookCopyEntry(PhonebookActiveUser(), FEntryId, Target->FolderId());
    return new TRQPhonebookEntry(Target, FTexts.uid, FTexts.givenName, FTexts.sn, id);
}

bool TRQPhonebookEntry::CanMoveTo(const TRQPhonebookObject *Target) const
{
    const auto *target = dynamic_cast<const TRQPhonebookFolder *>(Target);
    if (!target)
        return false;
    // An entry without a parent, such as a search result, may go to any folder; otherwise only the
    // folder it is already in is refused.
    return !Parent() || target->FolderId() != Parent()->FolderId();
}

void TRQPhonebookEntry::MoveTo(TRQPhonebookFolder *Target)
{
    PhonebookConn().PhonebookMoveEntry(PhonebookActiveUser(), FEntryId, Target->FolderId());
    Relink(Target);
}

// Deletes the object itself, so the pointer is dead once this returns. Leaving the parent's list
// first keeps the folder from freeing the entry again.
void TRQPhonebookEntry::DeleteFromBook()
{
    PhonebookConn().PhonebookDelEntry(PhonebookActiveUser(), FEntryId);
    if (Parent())
        Parent()->RemoveItem(this);
    delete this;
}

// ---- TRQPhonebookSearchEntries -------------------------------------------------------------------------

TRQPhonebookSearchEntries::TRQPhonebookSearchEntries(int PhonebookId, const QString &SearchString)
{
    SetSorted(false);
    TAppSrvDataSet &ds = PhonebookConn().PhonebookSearchEntries(PhonebookActiveUser(), PhonebookId, SearchString);
    for (ds.First(); !ds.Eof(); ds.Next()) {
        // Found entries have no parent folder, so the book id comes from the search argument.
        auto *entry = new TRQPhonebookEntry(nullptr, ds.FieldValue(QStringLiteral("uid")).toString(),
                                            ds.FieldValue(QStringLiteral("givenName")).toString(),
                                            ds.FieldValue(QStringLiteral("sn")).toString(),
                                            ds.FieldValue(QStringLiteral("entry_id")).toInt());
        entry->SetPhonebookId(PhonebookId);
        Add(entry);
    }
    ds.Close();
}
