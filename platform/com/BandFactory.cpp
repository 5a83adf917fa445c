/*
 * Registers band objects. TBandObjectFactory adds the component category and the class's
 * implemented-category key on top of the plain class entries. TExplorerBarFactory and
 * TDeskBandFactory then add the browser's own keys. Registration runs the base class first and the
 * extras after it. Removal deletes the extras first and calls the base class last, so the class
 * key under CLSID goes last. Failed key creation throws RegistryError, while the results of
 * deletions are not checked.
 */
#include "platform/com/BandFactory.h"

#include "platform/Registry.h"
#include "platform/com/ComRegistration.h"

#include <cstdio>

TBandObjectFactory::TBandObjectFactory(const CLSID& clsid, std::string className, std::string description,
                                       Creator creator, const CATID& category, std::string categoryDescription)
    : TComObjectFactory(clsid, std::move(className), std::move(description), creator), m_category(category),
      m_categoryDescription(std::move(categoryDescription))
{
}

void TBandObjectFactory::UpdateRegistry(bool reg, const std::string& serverPath)
{
    if (reg) {
        TComObjectFactory::UpdateRegistry(true, serverPath);
        // The category key itself is never removed on unregistration; only this class's
        // implemented-category entry is.
        ComRegistration::RegisterCategory(m_category, m_categoryDescription);
        ComRegistration::RegisterClassImplCategory(ClassID(), m_category);
    } else {
        // Runs in the reverse order of registration, before the base class deletes the class key.
        ComRegistration::UnregisterClassImplCategory(ClassID(), m_category);
        TComObjectFactory::UpdateRegistry(false, serverPath);
    }
}

TExplorerBarFactory::TExplorerBarFactory(const CLSID& clsid, std::string className, std::string description,
                                         Creator creator, int barSize1, int barSize2, std::string instanceAddress)
    : TBandObjectFactory(clsid, std::move(className), std::move(description), creator, CATID_InfoBand,
                         "Vertical explorer bars"),
      m_barSize1(barSize1), m_barSize2(barSize2), m_instanceAddress(std::move(instanceAddress))
{
}

// Only the low 16 bits of each size are written. A size of 300 (0x012C) gives "2C,01", and -1
// gives "FF,FF". The 23 characters of output fit the buffer.
std::string TExplorerBarFactory::BarSizeText(int size1, int size2)
{
    char text[40];
    const auto lo = [](int v) { return static_cast<unsigned>(v) & 0xFF; };
    const auto hi = [](int v) { return (static_cast<unsigned>(v) >> 8) & 0xFF; };
    std::snprintf(text, sizeof text, "%02X,%02X,%02X,%02X,00,00,00,00", lo(size1), hi(size1), lo(size2), hi(size2));
    return text;
}

void TExplorerBarFactory::UpdateRegistry(bool reg, const std::string& serverPath)
{
    const std::string classKey = ComRegistration::ClassKey(ClassID());
    const std::string barKey = ExplorerBarsKey + GuidToString(ClassID());
    TRegistry classes(Hive::ClassesRoot);
    TRegistry user(Hive::CurrentUser);
    if (reg) {
        // The base class runs first so that CLSID\{clsid} exists before its Instance subkeys are
        // added.
        TBandObjectFactory::UpdateRegistry(true, serverPath);
        // With no address, no Instance subtree is written. With one, the CLSID subkey's default
        // value names PageHostClsid and the Url key's default value holds the address.
        if (!m_instanceAddress.empty()) {
            if (!classes.OpenKey(classKey + "\\Instance\\CLSID", true))
                throw RegistryError("cannot create the Instance key of " + classKey);
            classes.WriteString("", PageHostClsid);
            if (!classes.OpenKey(classKey + "\\Instance\\InitPropertyBag\\Url", true))
                throw RegistryError("cannot create the InitPropertyBag key of " + classKey);
            classes.WriteString("", m_instanceAddress);
            classes.CloseKey();
        }
        // BarSize is written under the current user's hive, so it takes effect only for the user
        // who registers.
        if (!user.OpenKey(barKey, true))
            throw RegistryError("cannot create HKEY_CURRENT_USER\\" + barKey);
        user.WriteString("BarSize", BarSizeText(m_barSize1, m_barSize2));
        user.CloseKey();
    } else {
        // The value is deleted before its key, and the key deletion runs even when the key could
        // not be opened.
        if (user.OpenKey(barKey, false)) {
            user.DeleteValue("BarSize");
            user.CloseKey();
        }
        user.DeleteKey(barKey);
        // Children are listed before their parents, so each key is deleted after everything below
        // it.
        for (const char* key :
             {"\\Instance\\InitPropertyBag\\Url", "\\Instance\\InitPropertyBag", "\\Instance\\CLSID", "\\Instance"})
            classes.DeleteKey(classKey + key);
        TBandObjectFactory::UpdateRegistry(false, serverPath);
    }
}

TDeskBandFactory::TDeskBandFactory(const CLSID& clsid, std::string className, std::string description, Creator creator)
    : TBandObjectFactory(clsid, std::move(className), std::move(description), creator, CATID_DeskBand, "Desk bands")
{
}

void TDeskBandFactory::UpdateRegistry(bool reg, const std::string& serverPath)
{
    // Desk bands are listed under the local-machine hive, so the entry applies to every user.
    TRegistry machine(Hive::LocalMachine);
    if (reg) {
        TBandObjectFactory::UpdateRegistry(true, serverPath);
        if (!machine.OpenKey(ToolbarKey, true))
            throw RegistryError(std::string("cannot create HKEY_LOCAL_MACHINE\\") + ToolbarKey);
        machine.WriteString(GuidToString(ClassID()), Description());
        machine.CloseKey();
    } else {
        // Only this class's value is removed; the Toolbar key itself stays.
        if (machine.OpenKey(ToolbarKey, false)) {
            machine.DeleteValue(GuidToString(ClassID()));
            machine.CloseKey();
        }
        TBandObjectFactory::UpdateRegistry(false, serverPath);
    }
}
