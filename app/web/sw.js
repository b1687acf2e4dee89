// The page's service worker: after one visit the game starts with the network gone. It keeps
// this build's files in a cache named by the build's version (finish.js stamps both in), so
// the files of one build are never mixed with another's; a new build's worker fills its own
// cache, takes over, and removes the old one. The week packages the page fetched live in their
// own cache ("arrowfall-packages"), which the page looks after.
"use strict";
const kVersion = "@VERSION@";
const kFiles = "@FILES@";
const kSiteCache = `arrowfall-site-${kVersion}`;
const kPackageCache = "arrowfall-packages";

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kSiteCache);
    // Straight from the server: a copy the browser kept from an older build must not slip in.
    await cache.addAll(kFiles.map((file) => new Request(file, { cache: "reload" })));
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("arrowfall-site-") && name !== kSiteCache) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const url = new URL(request.url);
    // The host's settings are the host's to change: from the server while it answers.
    if (url.pathname.endsWith("/settings.json")) {
      try {
        return await fetch(request);
      } catch {
        return new Response("{}", { headers: { "Content-Type": "application/json" } });
      }
    }
    const site = await caches.open(kSiteCache);
    const key = url.pathname.endsWith("/") ? new URL("index.html", url) : url;
    key.search = "";   // ?autoplay=... and the like choose nothing the server sends
    const kept = (await site.match(key.href)) || (await (await caches.open(kPackageCache)).match(request));
    return kept || fetch(request);
  })());
});
