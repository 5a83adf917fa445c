// GTK loads fontconfig's configuration once per process and never frees it; that is no leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
