/*
 * Holds the fixed application definition and the page rules that go with it. generate_app_context
 * lists the two windows and the embedded assets, and build_app_definition runs it on its own
 * thread. is_app_url tests a URL against the app origin, and content_security_policy puts the
 * media server's origin into each source list that needs it.
 */
#include "shell/app_definition.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace zn::shell {

AppDefinition generate_app_context() {
    return AppDefinition{
        .product_name = "Zentrik",
        .version = "0.1.0",
        .identifier = "com.zentrik.app",
        .windows = {{
            {.label = "main", .title = "Zentrik", .width = 1280, .height = 820, .min_width = 1040, .min_height = 680,
             .maximized = true, .visible = true, .background = {0x1E, 0x1E, 0x1E, 255}},
            {.label = "preview", .title = "预览（所见即成片）", .width = 1280, .height = 820, .min_width = 900,
             .min_height = 600, .maximized = true, .visible = false, .background = {0, 0, 0, 255}},
        }},
        .assets = embedded_assets(),
    };
}

// Job lives on the caller's stack; the thread writes into it and the join comes before the read,
// so the result is complete when returned.
AppDefinition build_app_definition() {
    struct Job {
        AppDefinition def;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create
    // needs.
    auto body = [](void* p) -> void* {
        static_cast<Job*>(p)->def = generate_app_context();
        return nullptr;
    };
    int rc = pthread_create(&thread, &attr, body, &job);
    pthread_attr_destroy(&attr);
    // When creation fails the join is skipped by the short-circuit, and the process ends with code
    // 101.
    if (rc != 0 || pthread_join(thread, nullptr) != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::exit(101);
    }
    return job.def;
}

bool is_app_url(std::string_view url) {
    std::string prefix = std::string(APP_ORIGIN) + "/";
    return url.starts_with(prefix);
}

std::string content_security_policy(std::string_view media_origin) {
    // The one argument fills every {0}, so img, media and connect sources all name the same
    // origin; an empty origin leaves only the fixed sources.
    return fmt::format(
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: {0}; "
        "media-src 'self' blob: {0}; connect-src 'self' {0}; font-src 'self' data:; object-src 'none'; "
        "frame-src 'none'; base-uri 'none'; form-action 'none'",
        media_origin);
}

}  // namespace zn::shell
