// The library loaded into this process: its registration, its objects through CoCreateInstance, their
// dual interfaces and IDispatch, and when it may be unloaded.
#include "ComTestSupport.h"
#include "automation/QuinotesClasses.h"
#include "automation/ZelnotesLib_TLB.h"
#include "automation/ZelnotesValues.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/DispatchCall.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {
// Every test starts on an empty registry with the library loaded into this process and registered,
// so CoCreateInstance can find its classes.
class ComLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ComTest::UseFreshRegistry();
        ASSERT_EQ(LoadInprocServer(ComTest::LibraryFile().string(), &m_module), S_OK);
        // All four exports are checked before any is called, so a missing export fails the
        // assertion instead of calling a null pointer.
        ASSERT_TRUE(m_module->registerServer && m_module->unregisterServer && m_module->getClassObject &&
                    m_module->canUnloadNow);
        ASSERT_EQ(m_module->registerServer(), S_OK);
    }

    template <class I> ComPtr<I> Create(const CLSID& clsid)
    {
        void* raw = nullptr;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::Uuid, &raw), S_OK);
        // Attach takes over the reference CoCreateInstance returned without adding one, so the
        // ComPtr releases it exactly once.
        return ComPtr<I>::Attach(static_cast<I*>(raw));
    }

    const InprocServerModule* m_module = nullptr;
};

// One row of registration.txt: where a value is, its expected type name and text, and whether it
// has to survive unregistration.
struct Entry {
    Hive hive;
    std::string key;
    std::string name; // "" the default value; "-" a key without values
    std::string type;
    std::string data;
    // True for rows that unregisterServer has to leave in place.
    bool stays = false;
};

std::string Trim(std::string s)
{
    // Only spaces are trimmed; an all-space field becomes "" because the first erase removes
    // everything and the second then erases from 0.
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Rows are '|'-separated fields: hive, key, value name, type, data, and an optional "stays".
std::vector<Entry> RegistrationTable()
{
    // The canonical path is used because the expected data is the registered library path in
    // canonical form.
    const std::string library = fs::canonical(ComTest::LibraryFile()).string();
    const std::string libdir = fs::path(library).parent_path().string();
    std::ifstream in(ComTest::TestData("registration.txt"));
    std::vector<Entry> entries;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '|');)
            fields.push_back(Trim(field));
        // at() throws on a row with fewer than five fields, which fails the test rather than
        // reading past the end.
        Entry e{*HiveFromName(fields.at(0)),
                fields.at(1),
                fields.at(2),
                fields.at(3),
                fields.at(4),
                fields.size() > 5 && fields[5] == "stays"};
        // "(Default)" in the table means the key's unnamed default value, which the registry API
        // addresses by the empty name.
        if (e.name == "(Default)")
            e.name.clear();
        for (auto [from, to] : {std::pair<std::string, std::string>{"${LIBRARY}", library}, {"${LIBDIR}", libdir}})
            if (e.data == from)
                e.data = to;
        entries.push_back(e);
    }
    return entries;
}
} // namespace

TEST_F(ComLibraryTest, RegistersEveryEntryWithItsTextAndTypeAndRemovesThem)
{
    const auto table = RegistrationTable();
    // A missing or unreadable table yields no rows, which would pass every loop trivially, so a
    // minimum count is required.
    ASSERT_GT(table.size(), 50u);
    for (const Entry& e : table) {
        const std::string where = std::string(HiveName(e.hive)) + "\\" + e.key + " [" + e.name + "]";
        // "-" rows only assert that the key exists, since they carry no value to compare.
        if (e.name == "-") {
            EXPECT_TRUE(ComTest::KeyExists(e.hive, e.key)) << where;
            continue;
        }
        const auto value = ComTest::ReadValue(e.hive, e.key, e.name);
        ASSERT_TRUE(value) << where;
        EXPECT_STREQ(RegDataTypeName(value->type), e.type.c_str()) << where;
        EXPECT_EQ(value->text, e.data) << where;
    }

    // After unregistering, each row has to be present exactly when it is marked stays.
    ASSERT_EQ(m_module->unregisterServer(), S_OK);
    for (const Entry& e : table) {
        const std::string where = std::string(HiveName(e.hive)) + "\\" + e.key + " [" + e.name + "]";
        const bool present =
            e.name == "-" ? ComTest::KeyExists(e.hive, e.key) : ComTest::ReadValue(e.hive, e.key, e.name).has_value();
        EXPECT_EQ(present, e.stays) << where;
    }
    // These keys have to be removed as a whole, not just emptied of the values listed in the
    // table.
    for (const char* key :
         {"CLSID\\{B94027E6-F580-4BE5-9DD7-6CF4CEB3000D}", "CLSID\\{C2565A0E-1C15-4021-9BBF-5D56457D3797}",
          "TypeLib\\{0F3DEC75-B386-4949-A53E-A3D4957442E4}", "ZelnotesLib.ZelnotesPrefs"})
        EXPECT_FALSE(ComTest::KeyExists(Hive::ClassesRoot, key)) << key;
    EXPECT_FALSE(ComTest::KeyExists(Hive::CurrentUser, "Software\\Microsoft\\Internet Explorer\\Explorer Bars\\"
                                                       "{B94027E6-F580-4BE5-9DD7-6CF4CEB3000D}"));
    // Registering again after removal restores everything.
    ASSERT_EQ(m_module->registerServer(), S_OK);
    // InprocServerPath reads the path back from the new registration.
    EXPECT_EQ(InprocServerPath(CLASS_NotesMain), fs::canonical(ComTest::LibraryFile()).string());
}

TEST_F(ComLibraryTest, FindsClassesByProgIDAndRefusesWhatIsNotRegistered)
{
    CLSID clsid;
    // A ProgID resolves to its class's CLSID.
    EXPECT_EQ(CLSIDFromProgID("ZelnotesLib.ZelnotesPrefs", &clsid), S_OK);
    EXPECT_EQ(clsid, CLASS_ZelnotesPrefs);
    // ProgID lookup ignores case.
    EXPECT_EQ(CLSIDFromProgID("zelnoteslib.zelnoteadddlg", &clsid), S_OK);
    EXPECT_EQ(clsid, CLASS_ZelnoteAddDlg);
    // An empty name, an unknown ProgID and a registry path are all refused with CO_E_CLASSSTRING,
    // and the output CLSID is set to GUID_NULL.
    for (const char* name : {"", "ZelnotesLib.Nothing", "CLSID\\{F2C7F9A4-2150-4C0F-B52F-45F7F30ED0F7}\\ProgID"}) {
        EXPECT_EQ(CLSIDFromProgID(name, &clsid), CO_E_CLASSSTRING) << name;
        EXPECT_EQ(clsid, GUID_NULL);
    }

    void* raw = nullptr;
    // A freshly made GUID is certainly not registered.
    EXPECT_EQ(CoCreateInstance(NewGuid(), nullptr, CLSCTX_SERVER, IID_IUnknown, &raw), REGDB_E_CLASSNOTREG);
    // Only an in-process server is registered, so asking for a local server alone finds nothing.
    EXPECT_EQ(CoCreateInstance(CLASS_ZelnotesPrefs, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &raw),
              REGDB_E_CLASSNOTREG);
    // The class exists but does not offer that interface; raw has to stay null.
    EXPECT_EQ(CoCreateInstance(CLASS_ZelnotesPrefs, nullptr, CLSCTX_SERVER, IID_IZelnoteAddDlg, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);

    // A class whose library is gone, or whose path is not absolute.
    TRegistry reg(Hive::ClassesRoot);
    // The InprocServer32 default value is rewritten to get three distinct failures: a file that
    // does not exist, a file that exists but is no library, and a relative path.
    ASSERT_TRUE(reg.OpenKey("CLSID\\" + GuidToString(CLASS_ZelnotesPrefs) + "\\InprocServer32", false));
    reg.WriteString("", (ComTest::DataFolder() / "libmissing.so").string());
    EXPECT_EQ(CoCreateInstance(CLASS_ZelnotesPrefs, nullptr, CLSCTX_SERVER, IID_IUnknown, &raw), CO_E_DLLNOTFOUND);
    reg.WriteString("", (ComTest::DataFolder() / "quinotes.html").string());
    EXPECT_EQ(CoCreateInstance(CLASS_ZelnotesPrefs, nullptr, CLSCTX_SERVER, IID_IUnknown, &raw), CO_E_ERRORINDLL);
    reg.WriteString("", "libquinotes.so");
    EXPECT_EQ(CoCreateInstance(CLASS_ZelnotesPrefs, nullptr, CLSCTX_SERVER, IID_IUnknown, &raw), REGDB_E_CLASSNOTREG);
    // The generated Create wrapper turns the failed HRESULT into a ComError exception.
    EXPECT_THROW(CoZelnotesPrefs::Create(), ComError);
}

TEST_F(ComLibraryTest, CreatesTheBandClassesWithoutAutomation)
{
    // Each band object blocks unloading while it is alive and exposes no IDispatch.
    for (const CLSID& clsid : {CLASS_NotesMain, CLASS_NotesDeskBand}) {
        auto band = Create<IUnknown>(clsid);
        ASSERT_TRUE(band);
        EXPECT_FALSE(band.As<IDispatch>());
        EXPECT_EQ(m_module->canUnloadNow(), S_FALSE);
    }
    // Both band objects have been released at the end of their loop iterations, so unloading is
    // allowed again.
    EXPECT_EQ(m_module->canUnloadNow(), S_OK);
}

TEST_F(ComLibraryTest, UnloadsOnlyWithoutObjectsAndLocks)
{
    EXPECT_EQ(m_module->canUnloadNow(), S_OK);
    {
        auto dlg = CoZelnoteAddDlg::Create();
        // As<IDispatch> takes a second reference to the same object.
        auto same = dlg.As<IDispatch>();
        EXPECT_EQ(m_module->canUnloadNow(), S_FALSE);
        dlg = nullptr;
        // Clearing dlg releases one reference, but same still keeps the object, and with it the
        // module, alive.
        EXPECT_EQ(m_module->canUnloadNow(), S_FALSE) << "one reference is left";
    }
    EXPECT_EQ(m_module->canUnloadNow(), S_OK);

    void* raw = nullptr;
    ASSERT_EQ(m_module->getClassObject(CLASS_ZelnotesReporter, IID_IClassFactory, &raw), S_OK);
    auto factory = ComPtr<IClassFactory>::Attach(static_cast<IClassFactory*>(raw));
    // A lock held through the class factory blocks unloading just like a live object.
    EXPECT_EQ(factory->LockServer(true), S_OK);
    EXPECT_EQ(m_module->canUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    // Holding the factory itself does not block unloading; only LockServer does.
    EXPECT_EQ(m_module->canUnloadNow(), S_OK);

    // Passing an outer unknown asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown, &raw), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(m_module->getClassObject(NewGuid(), IID_IClassFactory, &raw), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(m_module->canUnloadNow(), S_OK);
}

TEST_F(ComLibraryTest, DualInterfaceAndIDispatchShareOneState)
{
    auto dlg = CoZelnoteAddDlg::Create();
    auto disp = dlg.As<IDispatch>();
    ASSERT_TRUE(disp);

    EXPECT_EQ(dlg->put_Title(u"Vtable title"), S_OK);
    VARIANT value;
    // DISPID 5 reaches the same Title the vtable call wrote, so both paths share one object state.
    EXPECT_EQ(DispatchCall::Get(disp.Get(), 5, &value), S_OK);
    EXPECT_EQ(value, VARIANT::String(u"Vtable title"));

    // DISPID 28 writes the value that get_AutoAppendNoteMode reads.
    EXPECT_EQ(DispatchCall::Put(disp.Get(), 28, VARIANT::Int(3)), S_OK);
    std::int32_t mode = -1;
    EXPECT_EQ(dlg->get_AutoAppendNoteMode(&mode), S_OK);
    EXPECT_EQ(mode, 3);

    // Coerced arguments, as a script passes them.
    EXPECT_EQ(DispatchCall::Put(disp.Get(), 8, VARIANT::String(u"2")), S_OK);
    // The string "2" written through DISPID 8 was coerced to the integer ShowMode.
    EXPECT_EQ(dlg->get_ShowMode(&mode), S_OK);
    EXPECT_EQ(mode, 2);
    // An integer 1 written through DISPID 22 is coerced to the boolean VARIANT_TRUE.
    EXPECT_EQ(DispatchCall::Put(disp.Get(), 22, VARIANT::Int(1)), S_OK);
    VARIANT_BOOL confirm = VARIANT_FALSE;
    EXPECT_EQ(dlg->get_ConfirmAddNote(&confirm), S_OK);
    EXPECT_EQ(confirm, VARIANT_TRUE);

    // A null output pointer is refused with E_POINTER.
    EXPECT_EQ(dlg->get_Title(nullptr), E_POINTER);
    const InterfaceInfo* info = nullptr;
    EXPECT_EQ(disp->GetTypeInfo(0, 0, &info), S_OK);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->iid, IID_IZelnoteAddDlg);
    // The single type info describes the dual interface with all 42 of its members; index 1 does
    // not exist.
    EXPECT_EQ(info->members.size(), 42u);
    EXPECT_EQ(disp->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
}

TEST_F(ComLibraryTest, InvokeRefusesWhatTheInterfaceDoesNotOffer)
{
    auto disp = CoZelnoteAddDlg::Create().As<IDispatch>();
    ASSERT_TRUE(disp);
    DISPID id = 0;
    // Name lookup ignores case.
    EXPECT_EQ(DispatchCall::GetDispID(disp.Get(), u"sHoWmOdE", &id), S_OK);
    EXPECT_EQ(id, 8);
    EXPECT_EQ(DispatchCall::GetDispID(disp.Get(), u"NoSuchMember", &id), DISP_E_UNKNOWNNAME);
    // An unknown name still writes DISPID_UNKNOWN to the output.
    EXPECT_EQ(id, DISPID_UNKNOWN);

    VARIANT value;
    EXPECT_EQ(DispatchCall::Get(disp.Get(), 16, &value), DISP_E_MEMBERNOTFOUND) << "MarkColor is write-only";
    EXPECT_EQ(DispatchCall::Put(disp.Get(), 2, VARIANT::Bool(true)), DISP_E_MEMBERNOTFOUND) << "Success is read-only";
    EXPECT_EQ(DispatchCall::Get(disp.Get(), 13, &value), DISP_E_MEMBERNOTFOUND) << "DISPID 13 is not used";

    EXPECT_EQ(DispatchCall::Put(disp.Get(), 8, VARIANT::Int(1)), S_OK);
    // "one" cannot be coerced to an integer, and an object cannot become a string, so both puts
    // are refused.
    EXPECT_EQ(DispatchCall::Put(disp.Get(), 8, VARIANT::String(u"one")), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(DispatchCall::Put(disp.Get(), 5, VARIANT::Dispatch(disp.Get())), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(DispatchCall::Get(disp.Get(), 8, &value), S_OK);
    EXPECT_EQ(value, VARIANT::Int(1)) << "a refused value changes nothing";

    // Calling DISPID 1 with one argument is refused because the argument count does not match the
    // member.
    EXPECT_EQ(DispatchCall::Call(disp.Get(), 1, {VARIANT::Int(1)}), DISP_E_BADPARAMCOUNT);
    // A default DISPPARAMS carries no arguments, which a property put cannot accept.
    DISPPARAMS none;
    EXPECT_EQ(disp->Invoke(8, IID_NULL, 0, DISPATCH_PROPERTYPUT, &none, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    VARIANT arg = VARIANT::Int(1);
    DISPID named = 0;
    // The fields are the argument array, the named-argument DISPIDs and the two counts; any named
    // argument is refused here.
    DISPPARAMS withName{&arg, &named, 1, 1};
    EXPECT_EQ(disp->Invoke(8, IID_NULL, 0, DISPATCH_PROPERTYPUT, &withName, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    // Invoke accepts only IID_NULL as its interface argument.
    EXPECT_EQ(disp->Invoke(8, IID_IDispatch, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST(ComObjectValues, WriteOnlyPropertiesStartAtTheirDefaults)
{
    // The value structs are built on their own, with no COM object, to check the defaults that
    // write-only properties cannot be read back to show.
    const ZelnoteAddDlgValues note;
    EXPECT_EQ(note.MarkColor, 0);
    EXPECT_EQ(note.MarkBgColor, 0x0000FFFF);
    EXPECT_FALSE(note.AutoEditOnAppend);
    EXPECT_TRUE(note.SaveImages);
    EXPECT_TRUE(note.NewNote);
    EXPECT_TRUE(note.FolderToStore.empty());
    const ZelnotesAddFolderDlgValues folder;
    EXPECT_TRUE(folder.NewFolder);
    EXPECT_EQ(folder.Caption, u"Folders");
    EXPECT_TRUE(folder.FolderToStore.empty());
    const ZelnotesReporterValues reporter;
    EXPECT_EQ(reporter.Title, u"Untitled");
    EXPECT_TRUE(reporter.Folder.empty());
}
