// The page around the game (index.html loads it before game.js): what the address and the
// host ask for, the first gesture sound needs, the story weeks fetched as they are opened,
// and the service worker that lets the game start offline.
"use strict";
(function () {
  // -- The arguments. The host's settings.json beside the page (where telemetry goes, ad keys)
  // becomes --set; the address's ?set=name=value and ?autoplay=MODE are passed apart, and the
  // game takes from them only what a link may choose (app/web/main.cpp).
  var query = new URLSearchParams(location.search);
  var addressArgs = [];
  query.getAll('set').forEach(function (assignment) { addressArgs.push('--address-set', assignment); });
  if (query.has('autoplay')) addressArgs.push('--address-autoplay', query.get('autoplay'));

  var notice = document.getElementById('notice');
  var noticeLines = [];
  function showNotice(text) {
    noticeLines.push(text);
    notice.textContent = noticeLines.join('\n');
    notice.classList.add('shown');
    clearTimeout(showNotice.timer);
    showNotice.timer = setTimeout(function () { notice.classList.remove('shown'); noticeLines = []; }, 10000);
  }

  // Every line the game and the page log is also kept (the last 2000) in Module.arrowfallLines,
  // for drivers that cannot see the console (WebDriver classic).
  var lines = [];
  function keep(text) {
    lines.push(String(text));
    if (lines.length > 2000) lines.splice(0, lines.length - 2000);
  }
  function log(text) { keep(text); console.log(text); }
  function warn(text) { keep(text); console.warn(text); }

  var statusText = document.getElementById('status');
  var Module = window.Module = {
    arguments: [],
    canvas: document.getElementById('canvas'),
    print: log,
    printErr: warn,
    arrowfallLines: lines,
    arrowfallKeep: keep,
    setStatus: function (text) { statusText.textContent = text; },
    onRuntimeInitialized: function () { statusText.remove(); },
    arrowfallNotice: showNotice,
  };

  // -- Sound. Browsers start sound only after a tap, click or key. While the game's audio is
  // held back, a prompt asks for that first gesture; the gesture it takes only starts the
  // sound. A browser that still holds it back 3 s after the gesture (no output device, a
  // policy) is not waited for: the player may play without sound, the music then kept going
  // on the frame clock so the notes still come.
  var prompt = document.getElementById('prompt');
  var soundless = document.getElementById('soundless');
  var kSoundGraceMs = 3000;
  var tappedAt = null;
  var withoutSound = false;
  function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
  function held() { var c = audioContext(); return !!c && c.state !== 'running'; }
  function startAudio(event) {
    var context = audioContext();
    if (context && context.state === 'suspended') {
      var resumed = context.resume();
      if (resumed && resumed.catch) resumed.catch(function () {});
      if (tappedAt === null) tappedAt = performance.now();
    }
    prompt.classList.remove('shown');
    if (event) { event.preventDefault(); event.stopPropagation(); }
  }
  prompt.addEventListener('pointerdown', startAudio);
  prompt.addEventListener('touchstart', startAudio, {passive: false});
  window.addEventListener('keydown', function () { startAudio(null); }, true);
  function playWithoutSound(event) {
    event.preventDefault();
    event.stopPropagation();
    withoutSound = true;
    soundless.classList.remove('shown');
    log('arrowfall: playing without sound');
    requestAnimationFrame(pumpSilently);
  }
  soundless.querySelector('button').addEventListener('click', playWithoutSound);
  setInterval(function () {
    var waiting = held() && !withoutSound;
    var givenUp = waiting && tappedAt !== null && performance.now() - tappedAt >= kSoundGraceMs;
    prompt.classList.toggle('shown', waiting && tappedAt === null);
    if (givenUp && !soundless.classList.contains('shown')) log('arrowfall: sound could not start');
    soundless.classList.toggle('shown', givenUp);
    if (!held()) tappedAt = null;
  }, 250);
  // A page put in the background pauses a running play (SDL reports it hidden, as a window
  // that lost focus); its sound is held too, so the music waits where the play paused instead
  // of running on while the browser draws no frames.
  var suspendedForHiding = false;
  document.addEventListener('visibilitychange', function () {
    var context = audioContext();
    if (!context) return;
    if (document.hidden && context.state === 'running') {
      suspendedForHiding = true;
      context.suspend();
    } else if (!document.hidden && suspendedForHiding) {
      suspendedForHiding = false;
      context.resume();
    }
  });

  // SDL mixes a buffer each time the browser's audio node asks; with the context held back the
  // node never asks. Here the page asks instead, as many buffers as the frame clock says are
  // due, into a buffer nobody hears, so the music's position (the song clock) moves at the
  // real rate. If the sound starts after all, the node takes over.
  var pumpedUntil = null;
  function pumpSilently(now) {
    var audio = Module.SDL2 && Module.SDL2.audio;
    var node = audio && audio.scriptProcessorNode;
    if (!held()) { pumpedUntil = null; requestAnimationFrame(pumpSilently); return; }
    if (node && node.onaudioprocess) {
      var size = node.bufferSize, channels = node.channelCount || 2, rate = audioContext().sampleRate;
      var bufferMs = size / rate * 1000;
      if (pumpedUntil === null) pumpedUntil = now;
      var planes = [];
      for (var c = 0; c < channels; ++c) planes.push(new Float32Array(size));
      var buffer = {numberOfChannels: channels, length: size, sampleRate: rate,
                    getChannelData: function (c) { return planes[c]; }};
      for (var i = 0; now - pumpedUntil >= bufferMs && i < 16; ++i) {
        node.onaudioprocess({outputBuffer: buffer});
        pumpedUntil += bufferMs;
      }
      if (now - pumpedUntil > 16 * bufferMs) pumpedUntil = now;   // a frame long stalled: no catch-up storm
    }
    requestAnimationFrame(pumpSilently);
  }

  // -- No zoom. The viewport forbids it and touch-action leaves every gesture to the page, but
  // WebKit still zooms on its own pinch gesture events and some browsers on a double tap.
  ['gesturestart', 'gesturechange', 'dblclick'].forEach(function (type) {
    document.addEventListener(type, function (event) { event.preventDefault(); }, {passive: false});
  });

  // SDL sizes its drawing buffer to the canvas's box when the window resizes, but the box can
  // change without that: the safe-area insets come and go as a phone turns, after its resize.
  // Any change of the box is told to SDL as a resize.
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(function () { window.dispatchEvent(new Event('resize')); }).observe(Module.canvas);
  }

  // -- The story weeks, fetched when first opened. The game asks require(name, label) each
  // frame while it waits: 0 the package is in place (its files under /resources), 1 it is
  // coming, 2 the player gave up on it (asked once, then forgotten). A package is taken from
  // the page's cache when it is there, else from the network with its progress on the
  // overlay; either way it is checked whole (length, SHA-256 where the page may hash) before
  // it is kept or used, so a cut-short download is never stored and never read.
  var kPackageCache = 'arrowfall-packages';
  var packageIndex = {packages: {}};
  var packageState = {};   // name -> 'coming' | 'failed' | 'here' | 'abandoned'
  var download = document.getElementById('download');
  var downloadText = download.querySelector('.text');
  var kMB = 1000 * 1000;
  function megabytes(bytes) { return (bytes / kMB).toFixed(1); }
  function openCache() {
    return (typeof caches === 'object' && caches) ? caches.open(kPackageCache).catch(function () { return null; })
                                                   : Promise.resolve(null);
  }
  function hex(buffer) {
    return Array.prototype.map.call(new Uint8Array(buffer), function (b) { return ('0' + b.toString(16)).slice(-2); }).join('');
  }
  function checked(entry, body) {
    if (body.byteLength !== entry.bytes) return Promise.reject(new Error('got ' + body.byteLength + ' of ' + entry.bytes + ' bytes'));
    if (!(window.crypto && crypto.subtle)) return Promise.resolve(body);
    return crypto.subtle.digest('SHA-256', body).then(function (digest) {
      if (hex(digest) !== entry.sha256) throw new Error('the download is damaged');
      return body;
    });
  }
  function install(entry, body) {
    entry.files.forEach(function (file) {
      var path = file[0];
      FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      FS.writeFile(path, new Uint8Array(body, file[1], file[2]));
    });
  }
  function fetchWithProgress(entry, label) {
    return fetch(entry.file).then(function (response) {
      if (!response.ok) throw new Error('the server answered ' + response.status);
      if (!response.body || !response.body.getReader) return response.arrayBuffer();
      var reader = response.body.getReader();
      var body = new Uint8Array(entry.bytes);
      var got = 0;
      function more() {
        return reader.read().then(function (part) {
          if (part.done) return body.buffer.slice(0, got);
          if (got + part.value.length > body.length) throw new Error('more bytes than the package has');
          body.set(part.value, got);
          got += part.value.length;
          downloadText.textContent = label + ': ' + megabytes(got) + ' of ' + megabytes(entry.bytes) + ' MB';
          return more();
        });
      }
      return more();
    });
  }
  function bring(name, label) {
    var entry = packageIndex.packages[name];
    packageState[name] = 'coming';
    if (!entry) {
      fail(name, label, new Error('this build has no such package'));
      return;
    }
    var key = new URL(entry.file, location.href).href;
    openCache().then(function (cache) {
      var kept = cache ? cache.match(key) : Promise.resolve(null);
      return kept.then(function (response) {
        if (!response) return null;
        return response.arrayBuffer().then(function (body) { return checked(entry, body); })
          .catch(function () { return cache.delete(key).then(function () { return null; }); });
      }).then(function (body) {
        if (body) return body;
        downloadText.textContent = label + ': 0.0 of ' + megabytes(entry.bytes) + ' MB';
        download.classList.remove('failed');
        download.classList.add('shown');
        return fetchWithProgress(entry, label).then(function (fetched) { return checked(entry, fetched); })
          .then(function (fetched) {
            if (!cache) return fetched;
            return cache.put(key, new Response(fetched, {headers: {'Content-Type': 'application/octet-stream'}}))
              .catch(function (error) { warn('arrowfall: ' + label + ' not kept: ' + error); })
              .then(function () { return fetched; });
          });
      });
    }).then(function (body) {
      install(entry, body);
      packageState[name] = 'here';
      download.classList.remove('shown');
      log('arrowfall: package ' + name + ' ready');
    }).catch(function (error) { fail(name, label, error); });
  }
  function fail(name, label, error) {
    packageState[name] = 'failed';
    warn('arrowfall: ' + label + ' could not be downloaded: ' + error.message);
    downloadText.textContent = label + ' could not be downloaded (' + error.message + ').';
    download.classList.add('shown', 'failed');
    download.dataset.name = name;
    download.dataset.label = label;
  }
  download.querySelector('.retry').addEventListener('click', function (event) {
    event.stopPropagation();
    bring(download.dataset.name, download.dataset.label);
  });
  download.querySelector('.back').addEventListener('click', function (event) {
    event.stopPropagation();
    packageState[download.dataset.name] = 'abandoned';
    download.classList.remove('shown', 'failed');
  });
  Module.arrowfallPackages = {
    require: function (name, label) {
      var state = packageState[name];
      if (state === 'here') return 0;
      if (state === 'abandoned') { delete packageState[name]; return 2; }
      if (state === undefined) bring(name, label);
      return 1;
    },
  };
  // Copies of packages no build of this site has any more are dropped.
  function pruneCache() {
    openCache().then(function (cache) {
      if (!cache) return;
      var wanted = {};
      Object.keys(packageIndex.packages).forEach(function (name) {
        wanted[new URL(packageIndex.packages[name].file, location.href).href] = true;
      });
      return cache.keys().then(function (keys) {
        return Promise.all(keys.filter(function (r) { return !wanted[r.url]; }).map(function (r) { return cache.delete(r); }));
      });
    }).catch(function () {});
  }

  // -- Offline: the service worker keeps this build for the next start (sw.js).
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').then(function (registration) {
        // A browser looks for a newer worker on its own only once the old one is idle, which
        // a slow phone busy with the game may never let it be: every start asks. Offline the
        // question fails, and the kept build plays.
        registration.update().catch(function () {});
      }, function (error) {
        warn('arrowfall: no offline start: ' + error);
      });
    });
  }

  function json(url) {
    return fetch(url, {cache: 'no-cache'}).then(function (response) { return response.ok ? response.json() : null; })
      .catch(function () { return null; });
  }
  Promise.all([json('settings.json'), json('packages/packages.json')]).then(function (answers) {
    var settings = answers[0] || {};
    var host = [];
    Object.keys(settings).forEach(function (name) {
      var value = settings[name];
      host.push('--set', name + '=' + (Array.isArray(value) ? value.join(',') : String(value)));
    });
    Module.arguments = host.concat(addressArgs);
    if (answers[1] && answers[1].packages) {
      packageIndex = answers[1];
      pruneCache();
    }
    var script = document.createElement('script');
    script.src = 'game.js';
    document.body.appendChild(script);
  });
})();
