// The address books kept on the application server: the books of a scope,
// their folders and entries, and the entries a search finds. Every change
// goes to the server at once, one call per operation; an object changes only
// after its call succeeded, so a failed call leaves everything as it was.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class TAppSrvConn;
class TRQPhonebookFolder;
class TRQPhonebookList;
class TRQPhonebookEntry;

enum TPhoneBookType : quint8 { pbSystem = 0, pbOrgArea = 1, pbUser = 2 };

// The wire text of a scope ("system", "orgArea", "user"); EConvertError "Unknown TPhoneBookType" else.
QString PhonebookTypeToStr(int Type);

// The connection and user id the phonebook calls go through. Without one set, the logged-in session's.
void SetPhonebookServer(TAppSrvConn *Conn, const QString &ActiveUser);
TAppSrvConn &PhonebookConn();
QString PhonebookActiveUser();

// The 21 attribute captions by position (cn .. c).
extern const QStringList PhonebookAttrCaption;
// The server column of each position.
extern const QStringList PhonebookAttrName;
constexpr int PhonebookPhotoAttr = 16;

// Base of every item of a book.
class TRQPhonebookObject : public TRQObject
{
public:
    explicit TRQPhonebookObject(const QString &Name);

    TRQPhonebookFolder *Parent() const { return FParent; }
    bool Loaded() const { return FLoaded; }
    int PhonebookId() const { return FPhonebookId; }
    TRQPhonebookList *BookList() const { return FBookList; }
    void SetLoaded(bool Value) { FLoaded = Value; }
    // Only the field: no list changes.
    void SetParent(TRQPhonebookFolder *Value) { FParent = Value; }
    virtual void SetPhonebookId(int Value) { FPhonebookId = Value; }
    void SetBookList(TRQPhonebookList *Value) { FBookList = Value; }

    virtual TRQPhonebookObject *CopyTo(TRQPhonebookFolder *Target) = 0;
    virtual void DeleteFromBook() = 0;
    virtual bool CanMoveTo(const TRQPhonebookObject *Target) const;
    virtual void MoveTo(TRQPhonebookFolder *Target) = 0;

protected:
    // Out of the old parent's items, into Target's, with Target's book id (so the paste and drop rules
    // that compare book ids hold after a move between books).
    void Relink(TRQPhonebookFolder *Target);

private:
    TRQPhonebookFolder *FParent = nullptr;
    bool FLoaded = false;
    int FPhonebookId = -1;
    TRQPhonebookList *FBookList = nullptr;
};

class TRQPhonebookFolder : public TRQPhonebookObject
{
public:
    static constexpr int MaxItems = 200;

    TRQPhonebookFolder(const QString &Name, TRQPhonebookFolder *Parent, int FolderId, int PhonebookId);
    ~TRQPhonebookFolder() override;
    // A new folder on the server, added to Parent's items.
    static TRQPhonebookFolder *CreateInDB(const QString &Name, TRQPhonebookFolder *Parent);

    TRQObjectList &Items() { return FItems; }
    const TRQObjectList &Items() const { return FItems; }
    int LoadedCount() const { return FLoadedCount; }
    int FolderId() const { return FFolderId; }

    // Reads the folder once; false when it holds more than 200 items (200 kept).
    virtual bool LoadContents();
    virtual void ReloadContents();
    void LoadFromDB();
    void AddItem(TRQPhonebookObject *Item);
    void RemoveItem(TRQPhonebookObject *Item);
    void Rename(const QString &NewName);

    TRQPhonebookObject *CopyTo(TRQPhonebookFolder *Target) override;
    bool CanMoveTo(const TRQPhonebookObject *Target) const override;
    void MoveTo(TRQPhonebookFolder *Target) override;
    void DeleteFromBook() override;
    // Also every loaded item below.
    void SetPhonebookId(int Value) override;

protected:
    void SetFolderId(int Value) { FFolderId = Value; }
    // The name of a copy: "Copy of %s", then "(n)" until free in List (without regard to case).
    static QString CopyName(const QString &Name, const TRQObjectList &List);

private:
    void ApplyCap();

    TRQObjectList FItems;
    int FLoadedCount = 0;
    int FFolderId = -1;
};

// One address book: its root folder.
class TRQPhonebookRootFolder : public TRQPhonebookFolder
{
public:
    TRQPhonebookRootFolder(const QString &Name, bool AnalyzePhoneNumber, int FolderId, int PhonebookId);
    static TRQPhonebookRootFolder *CreateInDB(const QString &OrgAreaName, bool AnalyzePhoneNumber,
                                              TPhoneBookType Scope, const QString &Name);

    bool AnalyzePhoneNumber() const { return FAnalyzePhoneNumber; }
    void SetAnalyzePhoneNumber(bool Value);
    void Assign(const TRQObject &Template) override;

    // A copy of the whole book within its list's scope (Target is ignored), added to the list.
    TRQPhonebookObject *CopyTo(TRQPhonebookFolder *Target) override;
    // The server call only: the caller removes and frees the book.
    void DeleteFromBook() override;
    bool CanMoveTo(const TRQPhonebookObject *Target) const override { return false; }

private:
    bool FAnalyzePhoneNumber = true;
};

// The books of one scope in the server's order; does not own them (FreeAll).
class TRQPhonebookList : public TRQObjectList
{
public:
    TRQPhonebookList(const QString &OrgAreaName, TPhoneBookType Scope);
    // An empty list of that scope, read from nowhere.
    explicit TRQPhonebookList(TPhoneBookType Scope);
    TPhoneBookType Scope() const { return FScope; }
    QString OrgAreaName() const { return FOrgAreaName; }
    void AddBook(TRQPhonebookRootFolder *Book);

private:
    TPhoneBookType FScope;
    QString FOrgAreaName;
};

// The 20 texts of an entry, by position without the picture (positions 0..15, then 17..20).
struct TPhonebookEntryTexts
{
    QString cn, sn, givenName, telephoneNumber, mobile, homePhone, exchange, facsimilePhoneNumber, mail,
        notes, pager, title, street, postOfficeBox, postalCode, postalAddress, uid, o, ou, c;
    // By attribute position (16, the picture, gives an empty text).
    QString Attr(int Position) const;
    void SetAttr(int Position, const QString &Value);
};

class TRQPhonebookEntry : public TRQPhonebookObject
{
public:
    TRQPhonebookEntry(TRQPhonebookFolder *Folder, const QString &Uid, const QString &GivenName,
                      const QString &Surname, int EntryId);
    static TRQPhonebookEntry *CreateInDB(TRQPhonebookFolder *Folder, const QByteArray &Picture,
                                         const TPhonebookEntryTexts &Texts);
    void ChangeEntryInDB(const QByteArray &Picture, const TPhonebookEntryTexts &Texts);
    void LoadDetails();

    int EntryId() const { return FEntryId; }
    const TPhonebookEntryTexts &Texts() const { return FTexts; }
    // Absent until loaded, created or changed; empty when the entry has no picture.
    const std::optional<QByteArray> &jpegPhoto() const { return FPhoto; }
    QString GetDisplayText() const override;
    QString GetCommonName() const;

    TRQPhonebookObject *CopyTo(TRQPhonebookFolder *Target) override;
    bool CanMoveTo(const TRQPhonebookObject *Target) const override;
    void MoveTo(TRQPhonebookFolder *Target) override;
    void DeleteFromBook() override;

private:
    static void FillCommonName(TPhonebookEntryTexts &Texts);

    int FEntryId = 0;
    TPhonebookEntryTexts FTexts;
    std::optional<QByteArray> FPhoto;
};

// The entries a search found, in the server's order, without folder; does not own them (FreeAll).
class TRQPhonebookSearchEntries : public TRQObjectList
{
public:
    TRQPhonebookSearchEntries(int PhonebookId, const QString &SearchString);
};
