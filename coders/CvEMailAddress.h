#pragma once
// Defines TCvEMailAddressItem and TCvEMailAddressList.
// E-mail addresses: one address with its display name, and an ordered list of them, each with a
// parser for typed text and a display form.
//
// Address text is untrusted (typed by users, read from files): the parsers accept any text,
// never throw, and make a defined best effort of malformed input. Address and Name are stored
// exactly as assigned. Only list indexing throws (ECvListIndexError) for an index out of range.

#include "platform/CvException.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

CV_DECLARE_EXCEPTION(ECvListIndexError, ECvException)

class TCvEMailAddressItem {
public:
    TCvEMailAddressItem() = default;
    // Parses AText as SetText does.
    explicit TCvEMailAddressItem(const QString& AText);

    void Assign(const TCvEMailAddressItem& ASource);

    const QString& Address() const { return FAddress; }
    void SetAddress(const QString& AAddress) { FAddress = AAddress; }
    const QString& Name() const { return FName; }
    void SetName(const QString& AName) { FName = AName; }

    // Display form: "Name <user@domain>", with the name or the local part quoted where needed,
    // or the bare address when there is no name.
    QString Text() const;
    // Clears Name and Address, then parses one address text into them.
    void SetText(const QString& AText);

    // The parts after and before the last "@" (empty without "@").
    QString Domain() const;
    QString User() const;
    // Replace the text after / before the FIRST "@" (adding one when there is none).
    void SetDomain(const QString& ADomain);
    void SetUser(const QString& AUser);

private:
    QString FAddress;
    QString FName;
};

class TCvEMailAddressList {
public:
    TCvEMailAddressList() = default;
    TCvEMailAddressList(const TCvEMailAddressList& AOther);
    TCvEMailAddressList& operator=(const TCvEMailAddressList& AOther);
    TCvEMailAddressList(TCvEMailAddressList&&) noexcept = default;
    TCvEMailAddressList& operator=(TCvEMailAddressList&&) noexcept = default;
    ~TCvEMailAddressList() = default;

    int Count() const { return int(FItems.size()); }
    // The item at AIndex (never null); throws ECvListIndexError when out of range.
    TCvEMailAddressItem* Items(int AIndex);
    const TCvEMailAddressItem* Items(int AIndex) const;
    TCvEMailAddressItem& operator[](int AIndex) { return *Items(AIndex); }
    const TCvEMailAddressItem& operator[](int AIndex) const { return *Items(AIndex); }
    // Copies AValue's Name and Address into the item at AIndex.
    void SetItem(int AIndex, const TCvEMailAddressItem& AValue);

    // Appends a new empty item; the reference stays valid until the item is deleted.
    TCvEMailAddressItem& Add();
    void Delete(int AIndex);
    void Clear();
    // Makes this list a copy of AOther.
    void Assign(const TCvEMailAddressList& AOther);
    // Appends copies of AList's items; nothing when AList is null.
    void AddItems(const TCvEMailAddressList* AList);

    // Every item's Text, joined with ", ".
    QString EMailAddresses() const;
    // Clears the list and parses a list text (commas between addresses, groups flattened).
    void SetEMailAddresses(const QString& AText);

    // Appends each item's Text to AStrings.
    void FillTStrings(QStringList& AStrings) const;
    // Replaces AStrings with the distinct domains (A to Z lower-cased) in order of first
    // appearance; nothing when AStrings is null.
    void GetDomains(QStringList* AStrings) const;
    // Orders the items by Domain (stable, locale-aware, case-sensitive); a moved item is
    // re-parsed from its display form.
    void SortByDomain();
    // Replaces AList's items with copies (through Text) of the items whose Domain is ADomain,
    // case ignored.
    void AddressesByDomain(TCvEMailAddressList& AList, const QString& ADomain) const;

private:
    void CheckIndex(int AIndex) const;
    // Adds an item parsed from AText unless it reads back as nothing or "<>".
    void AddUnlessEmpty(const QString& AText);

    std::vector<std::unique_ptr<TCvEMailAddressItem>> FItems;
};
