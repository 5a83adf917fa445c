#pragma once

#include <glib-object.h>
#include <memory>

// Ownership of GLib objects and memory made visible: a GObjectPtr holds one reference and drops it,
// a GCharPtr (or GMallocPtr) frees what GLib handed over with g_free.
struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <class T> using GMallocPtr = std::unique_ptr<T, GFree>;
using GCharPtr = GMallocPtr<gchar>;

// A new reference to an object the caller does not own.
template <class T> GObjectPtr<T> GObjectRef(T* object)
{
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}
