#pragma once

#include "platform/com/ComServer.h"

#include <string>

// Factories of band objects, the classes a browser shows as a bar beside the page (explorer bar) or
// as a band in its toolbar area (desk band). Besides the class they register the band's component
// category and the browser's own entries for it.

inline constexpr CATID CATID_InfoBand = MakeGuid("{00021493-0000-0000-C000-000000000046}");
inline constexpr CATID CATID_DeskBand = MakeGuid("{00021492-0000-0000-C000-000000000046}");

class TBandObjectFactory : public TComObjectFactory {
public:
    TBandObjectFactory(const CLSID& clsid, std::string className, std::string description, Creator creator,
                       const CATID& category, std::string categoryDescription);
    const CATID& Category() const { return m_category; }

    // The class, then its implemented category; removal the other way round.
    void UpdateRegistry(bool reg, const std::string& serverPath) override;

private:
    CATID m_category;
    std::string m_categoryDescription;
};

// A vertical explorer bar. With an instance address it is hosted as a page: CLSID\{clsid}\Instance
// names the browser's page host and InitPropertyBag\Url the address. Its width range goes to
// HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\Explorer Bars\{clsid}, value "BarSize".
class TExplorerBarFactory : public TBandObjectFactory {
public:
    static constexpr const char* PageHostClsid = "{4D5C8C2A-D075-11D0-B416-00C04FB90376}";
    static constexpr const char* ExplorerBarsKey = "Software\\Microsoft\\Internet Explorer\\Explorer Bars\\";

    TExplorerBarFactory(const CLSID& clsid, std::string className, std::string description, Creator creator,
                        int barSize1, int barSize2, std::string instanceAddress);

    // Each size as four hexadecimal digits split into two bytes, low byte first, then four zero
    // bytes: 254 and 400 give "FE,00,90,01,00,00,00,00".
    static std::string BarSizeText(int size1, int size2);

    void UpdateRegistry(bool reg, const std::string& serverPath) override;

private:
    int m_barSize1;
    int m_barSize2;
    std::string m_instanceAddress;
};

// A desk band, also offered in the browser's toolbar list: the key ToolbarKey of HKEY_LOCAL_MACHINE
// has a value named by the class identifier holding the description.
class TDeskBandFactory : public TBandObjectFactory {
public:
    static constexpr const char* ToolbarKey = "Software\\Microsoft\\Internet Explorer\\Toolbar";

    TDeskBandFactory(const CLSID& clsid, std::string className, std::string description, Creator creator);

    void UpdateRegistry(bool reg, const std::string& serverPath) override;
};
