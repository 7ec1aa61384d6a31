// The page around the machine: the desktop's files (kept in the browser's
// IndexedDB, one record a file), the screen's size and place, mouse, touch
// and keys, the panel, and starting the shell again after it has ended.
"use strict";

(() => {
  const START = "/tresko"; // the start directory the shell runs in
  const BUNDLE = "/bundle"; // the bundled start directory, as shipped
  const INI = "tresko.ini";
  const LARGEST_UPLOAD = 2 * 1024 * 1024;
  const LARGEST_IMPORT = 16 * 1024 * 1024; // a desktop, unpacked
  const NAME = /^[A-Za-z0-9_-]{1,8}$/;
  const SCRIPT = /^[A-Za-z0-9_-]{1,8}(\.[A-Za-z0-9_-]{1,3})?$/;
  const PICTURE = /^[A-Za-z0-9_-]{1,8}\.(bmp|ico)$/i;
  const STANDIN = "␣"; // shows the byte 255, which stands in for a blank
  const LONG_PRESS = 500; // milliseconds: a touch held this long is the right button
  const TAP_SLOP = 10; // CSS pixels a tap may wander

  const $ = (id) => document.getElementById(id);
  const screen = $("screen");

  let ready = false; // the runtime is up
  let running = false; // a session is running
  let mounted = false;
  let errors = []; // what this session wrote to standard error
  let nextSession = null; // starts the next session
  let resetWanted = false;
  let restartWanted = false;
  let stopTimer = 0;
  let editing = null; // the script in the editor, a name in desk/

  const Module = {
    canvas: screen,
    print: (line) => console.log(line),
    // The shell's own messages: the page shows a run-time error's.
    printErr: (line) => {
      errors.push(line);
      console.log(line);
    },
    setStatus: (text) => {
      if (!ready && text) showState(text);
    },
    onRuntimeInitialized: () => {
      ready = true;
    },
    onAbort: (what) => {
      running = false;
      showState(`The page stopped: ${what}`, true);
    },
    onScreenSize: layout,
    beforeSession,
    afterSession,
  };
  window.Module = Module;

  // For tests: the colour index of every pixel the screen shows.
  window.treskoFramebuffer = () => (Module.treskoFramebuffer ? Module.treskoFramebuffer() : null);

  // ---- The desktop: desk/NAME, gfx/NAME and tresko.ini ----
  //
  // `desktop` holds every file by its path in the start directory. Each
  // change writes the one record it changes, so two tabs never undo each
  // other's changes; a session starts from what the browser holds then.

  const desktop = new Map();
  const FILLED = ".filled"; // a record once the desktop has been made

  const store = {
    db: null,
    request(r) {
      return new Promise((resolve, reject) => {
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
      });
    },
    done(t) {
      return new Promise((resolve, reject) => {
        t.oncomplete = () => resolve();
        t.onerror = t.onabort = () => reject(t.error);
      });
    },
    async open() {
      const r = indexedDB.open("tresko-desktop", 1);
      r.onupgradeneeded = () => r.result.createObjectStore("files");
      this.db = await this.request(r);
    },
    async all() {
      const t = this.db.transaction("files", "readonly");
      const files = t.objectStore("files");
      const [keys, values] = await Promise.all([this.request(files.getAllKeys()), this.request(files.getAll())]);
      return new Map(keys.map((k, i) => [k, values[i]]));
    },
    async change(puts, removes = [], clear = false) {
      if (!this.db) return;
      const t = this.db.transaction("files", "readwrite");
      const files = t.objectStore("files");
      if (clear) files.clear();
      for (const path of removes) files.delete(path);
      for (const [path, bytes] of puts) files.put(bytes, path);
      await this.done(t);
      tabs?.postMessage("changed");
    },
  };

  const tabs = "BroadcastChannel" in window ? new BroadcastChannel("tresko") : null;

  async function keep(puts, removes = [], clear = false) {
    try {
      await store.change(puts, removes, clear);
    } catch (e) {
      note(`Your change could not be kept in this browser: ${e}`, true);
    }
  }

  const FS = () => Module.FS;

  function isFile(path) {
    try {
      return FS().isFile(FS().stat(path).mode);
    } catch (e) {
      return false;
    }
  }

  function bundled() {
    const files = new Map();
    for (const folder of ["desk", "gfx"]) {
      for (const name of FS().readdir(`${BUNDLE}/${folder}`)) {
        const path = `${BUNDLE}/${folder}/${name}`;
        if (!name.startsWith(".") && isFile(path)) files.set(`${folder}/${name}`, FS().readFile(path));
      }
    }
    return files;
  }

  const bundledIni = () => FS().readFile(`${BUNDLE}/${INI}`);

  // What an earlier version of the page kept (a copy of each folder).
  async function earlierDesktop() {
    if (!indexedDB.databases) return null;
    const names = (await indexedDB.databases()).map((d) => d.name);
    const files = new Map();
    for (const folder of ["desk", "gfx"]) {
      if (!names.includes(`${START}/${folder}`)) return null;
      const db = await store.request(indexedDB.open(`${START}/${folder}`));
      try {
        const t = db.transaction("FILE_DATA", "readonly");
        const records = t.objectStore("FILE_DATA");
        const [keys, values] = await Promise.all([store.request(records.getAllKeys()), store.request(records.getAll())]);
        keys.forEach((key, i) => {
          const name = String(key).slice(`${START}/${folder}/`.length);
          if (name && !name.includes("/") && !name.startsWith(".") && values[i].contents) {
            files.set(`${folder}/${name}`, new Uint8Array(values[i].contents));
          }
        });
      } finally {
        db.close();
      }
    }
    return files;
  }

  async function load() {
    const held = await store.all();
    desktop.clear();
    for (const [path, bytes] of held) if (!path.startsWith(".")) desktop.set(path, bytes);
    return held.has(FILLED);
  }

  async function mount() {
    for (const dir of [START, `${START}/desk`, `${START}/gfx`, `${START}/tmp`]) {
      if (!FS().analyzePath(dir).exists) FS().mkdir(dir);
    }
    try {
      await store.open();
      if (!(await load())) {
        let files = null;
        try {
          files = await earlierDesktop();
        } catch (e) {
          files = null;
        }
        desktop.clear();
        for (const [path, bytes] of files || bundled()) desktop.set(path, bytes);
        await store.change([...desktop, [FILLED, 1]]);
      }
    } catch (e) {
      store.db = null;
      desktop.clear();
      for (const [path, bytes] of bundled()) desktop.set(path, bytes);
      note(`This browser keeps no files here (${e}): changes last until the page is left.`, true);
    }
    mounted = true;
  }

  function clearFolder(folder) {
    for (const name of FS().readdir(folder)) {
      if (name !== "." && name !== ".." && isFile(`${folder}/${name}`)) FS().unlink(`${folder}/${name}`);
    }
  }

  // The shell's folders as the desktop holds them.
  function writeFolders() {
    for (const folder of ["desk", "gfx"]) clearFolder(`${START}/${folder}`);
    for (const [path, bytes] of desktop) {
      if (path !== INI) FS().writeFile(`${START}/${path}`, bytes);
    }
  }

  // Another tab changed the desktop.
  tabs?.addEventListener("message", async () => {
    if (!mounted || !store.db) return;
    try {
      await load();
    } catch (e) {
      return;
    }
    writeFolders();
    listFiles();
    if (editing && !desktop.has(`desk/${editing}`)) closeEditor();
  });

  // ---- Sessions ----

  async function beforeSession() {
    try {
      await prepareFiles();
    } catch (e) {
      note(`The files could not be prepared: ${e}`, true);
    }
    errors = [];
    running = true;
    performance.mark("tresko-session");
    screen.classList.remove("ended");
    $("again").hidden = true;
    showState("The shell is running.");
    listFiles();
  }

  async function prepareFiles() {
    if (!mounted) {
      await mount();
    } else if (store.db) {
      await load();
    }
    if (resetWanted) {
      resetWanted = false;
      desktop.clear();
      for (const [path, bytes] of bundled()) desktop.set(path, bytes);
      await keep([...desktop, [FILLED, 1]], [], true);
      closeEditor();
      note("The bundled desktop is back.");
    }
    writeFolders();
    FS().writeFile(`${START}/${INI}`, desktop.get(INI) || bundledIni());
    if (!FS().analyzePath(`${START}/tmp`).exists) FS().mkdir(`${START}/tmp`);
    fillSettings();
  }

  function afterSession(status) {
    running = false;
    clearTimeout(stopTimer);
    screen.classList.add("ended");
    if (status === 1) {
      const message = errors.join(" ").trim() || "no message";
      showState(`The shell ended with a run-time error: ${message}`, true);
    } else if (status === 0) {
      showState("The shell has ended.");
    } else {
      showState(`The shell has ended (status ${status}).`);
    }
    $("again").hidden = false;
    listFiles();
    return new Promise((resolve) => {
      nextSession = resolve;
      if (restartWanted) startAgain();
    });
  }

  // Ends a running session as Escape would (at once if it has not ended
  // soon after), then starts the next one.
  function startAgain() {
    if (running) {
      restartWanted = true;
      Module._web_stop(0);
      clearTimeout(stopTimer);
      stopTimer = setTimeout(() => running && Module._web_stop(1), 3000);
      return;
    }
    restartWanted = false;
    if (nextSession) {
      const go = nextSession;
      nextSession = null;
      go();
    }
  }

  // ---- The screen's size and place ----

  function showState(text, error = false) {
    $("state").textContent = text;
    $("state").classList.toggle("error", error);
  }

  // The screen is a 640 x 480 picture (320 x 200 is shown doubled, the text
  // screen's 640 x 400 centred), sized in device pixels: a whole number of
  // them per picture pixel, crisp, while that fills at least four fifths of
  // the largest size that fits; otherwise that largest size. The panel goes
  // beside the screen or below it, whichever leaves the screen larger.
  const WHOLE_ENOUGH = 0.8;

  function fitOf(width, height) {
    const ratio = window.devicePixelRatio || 1;
    return Math.min((width * ratio) / 640, (height * ratio) / 480);
  }

  function layout() {
    const page = $("page");
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    const view = document.documentElement;
    const vw = view.clientWidth;
    const vh = view.clientHeight;
    const full = document.fullscreenElement === $("display");
    const folded = page.classList.contains("folded");
    let width;
    let height;
    if (full) {
      width = $("display").clientWidth - 16;
      height = $("display").clientHeight - 16 - $("bar").offsetHeight - 6;
    } else {
      const panel = folded ? 12 * rem : Math.min(Math.max(vw - 684, 18 * rem), 24 * rem);
      const bar = Math.max($("bar").offsetHeight, 32);
      const besideFit = fitOf(vw - panel - 36, vh - 24 - bar - 6);
      const belowPanel = folded ? 3 * rem : Math.min(16 * rem, vh * 0.4);
      const belowFit = fitOf(vw - 16, vh - 16 - bar - 6 - 8 - belowPanel);
      const mode = besideFit >= belowFit ? "beside" : "below";
      page.classList.toggle("beside", mode === "beside");
      page.classList.toggle("below", mode === "below");
      page.style.setProperty("--panel-width", `${panel}px`);
      const barNow = $("bar").offsetHeight;
      if (mode === "beside") {
        width = vw - panel - 36;
        height = vh - 24 - barNow - 6;
      } else {
        width = vw - 16;
        height = vh - 16 - barNow - 6 - 8 - belowPanel;
      }
    }
    const ratio = window.devicePixelRatio || 1;
    const fit = Math.max(fitOf(width, height), 0.25);
    const whole = Math.floor(fit);
    const scale = whole >= 1 && whole >= WHOLE_ENOUGH * fit ? whole : fit;
    const monitor = $("monitor");
    const mw = Math.round(640 * scale) / ratio;
    const mh = Math.round(480 * scale) / ratio;
    monitor.style.width = `${mw}px`;
    monitor.style.height = `${mh}px`;
    monitor.dataset.scale = String(scale);
    const k = scale * (screen.width <= 320 ? 2 : 1);
    screen.style.width = `${Math.round(screen.width * k) / ratio}px`;
    screen.style.height = `${Math.round(screen.height * k) / ratio}px`;
    $("stage").style.height = page.classList.contains("below") && !full ? `${mh}px` : "";
  }
  window.addEventListener("resize", layout);
  document.addEventListener("fullscreenchange", () => {
    $("fullscreen").textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
    layout();
  });
  if ("ResizeObserver" in window) {
    let queued = false;
    new ResizeObserver(() => {
      if (queued) return;
      queued = true;
      requestAnimationFrame(() => {
        queued = false;
        layout();
      });
    }).observe($("bar"));
  }

  // ---- Mouse, touch and keys ----

  // The frame pixel under a point of the view.
  function framePoint(clientX, clientY) {
    const box = screen.getBoundingClientRect();
    return [
      Math.floor(((clientX - box.left) * screen.width) / box.width),
      Math.floor(((clientY - box.top) * screen.height) / box.height),
    ];
  }

  const BUTTONS = { 0: 1, 2: 2, 1: 4 };

  // Browsers let a page sound only after a click, a touch or a key.
  function allowSound() {
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    try {
      if (!Module.treskoAudio) Module.treskoAudio = new AudioContext();
      if (Module.treskoAudio.state === "suspended") Module.treskoAudio.resume().catch(() => {});
    } catch (e) {
      // no sound, no beep
    }
  }
  for (const kind of ["pointerdown", "pointerup", "keydown", "touchend", "click"]) window.addEventListener(kind, allowSound, true);

  screen.addEventListener("mousemove", (event) => {
    if (ready) Module._web_pointer(...framePoint(event.clientX, event.clientY));
  });
  screen.addEventListener("mousedown", (event) => {
    event.preventDefault();
    screen.focus();
    if (!ready || !(event.button in BUTTONS)) return;
    Module._web_pointer(...framePoint(event.clientX, event.clientY));
    Module._web_button(1, BUTTONS[event.button]);
  });
  // A button let go outside the screen is let go too.
  window.addEventListener("mouseup", (event) => {
    if (ready && event.button in BUTTONS) Module._web_button(0, BUTTONS[event.button]);
  });
  screen.addEventListener("contextmenu", (event) => event.preventDefault());

  // A tap clicks where it lands; a slide moves the pointer without a click
  // (so tap, slide, tap drags a window); a long press, or a tap of two
  // fingers, is the right button.
  let touch = null;

  function clickAt(button) {
    Module._web_button(1, button);
    setTimeout(() => Module._web_button(0, button), 50);
  }

  function touchPoint(t) {
    if (ready) Module._web_pointer(...framePoint(t.clientX, t.clientY));
  }

  screen.addEventListener("touchstart", (event) => {
    event.preventDefault();
    screen.focus();
    const t = event.changedTouches[0];
    if (!touch) {
      touch = { id: t.identifier, x: t.clientX, y: t.clientY, moved: false, fingers: 1, long: false };
      touchPoint(t);
      touch.timer = setTimeout(() => {
        if (!touch || touch.moved || touch.fingers > 1 || !ready) return;
        touch.long = true;
        clickAt(2);
      }, LONG_PRESS);
    } else {
      touch.fingers = Math.max(touch.fingers, event.touches.length);
    }
  });
  screen.addEventListener("touchmove", (event) => {
    event.preventDefault();
    if (!touch) return;
    for (const t of event.changedTouches) {
      if (t.identifier !== touch.id) continue;
      if (!touch.moved && Math.hypot(t.clientX - touch.x, t.clientY - touch.y) > TAP_SLOP) {
        touch.moved = true;
        clearTimeout(touch.timer);
      }
      if (touch.moved) touchPoint(t);
    }
  });
  const touchEnd = (event) => {
    event.preventDefault();
    if (!touch) return;
    if (event.touches.length > 0) return;
    clearTimeout(touch.timer);
    if (event.type === "touchend" && !touch.moved && !touch.long && ready) clickAt(touch.fingers > 1 ? 2 : 1);
    touch = null;
  };
  screen.addEventListener("touchend", touchEnd);
  screen.addEventListener("touchcancel", touchEnd);

  function sendKey(key) {
    if (ready) Module.ccall("web_key", "number", ["string", "number"], [key, 0]);
  }

  // Shift+Tab is the page's own key: the keyboard goes back to the page.
  screen.addEventListener("keydown", (event) => {
    if (event.key === "Tab" && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      $("capture").focus();
      return;
    }
    if (!ready || event.isComposing || event.metaKey) return;
    const ctrl = event.ctrlKey && !event.altKey ? 1 : 0;
    if (Module.ccall("web_key", "number", ["string", "number"], [event.key, ctrl])) event.preventDefault();
  });

  const HINT_AWAY = $("hint").innerHTML;
  screen.addEventListener("focus", () => {
    $("hint").innerHTML = "The screen has the keyboard: <kbd>Shift</kbd>+<kbd>Tab</kbd> gives it back.";
  });
  screen.addEventListener("blur", () => {
    $("hint").innerHTML = HINT_AWAY;
  });

  // The keys on the page keep the keyboard where it was.
  for (const button of document.querySelectorAll("#keys button")) {
    button.addEventListener("mousedown", (event) => event.preventDefault());
    button.addEventListener("click", () => sendKey(button.dataset.key));
  }

  // ---- Capture and full screen ----

  function download(name, data, type) {
    const url = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], { type }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function stamp() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    return `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  }

  // The canvas holds the picture as the screen shows it, pointer included,
  // one pixel a picture pixel.
  $("capture").addEventListener("mousedown", (event) => event.preventDefault());
  $("capture").addEventListener("click", () => {
    screen.toBlob((blob) => {
      if (!blob) {
        note("The screen could not be captured.", true);
        return;
      }
      const name = `tresko-${stamp()}.png`;
      download(name, blob);
      note(`Captured the screen as ${name}.`);
    }, "image/png");
  });

  if (!document.fullscreenEnabled) $("fullscreen").hidden = true;
  $("fullscreen").addEventListener("click", async () => {
    if (document.fullscreenElement) {
      await document.exitFullscreen().catch(() => {});
      return;
    }
    try {
      await $("display").requestFullscreen();
      // Escape is the shell's: holding it leaves full screen.
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(["Escape"]).catch(() => {});
      screen.focus();
    } catch (e) {
      note(`Full screen is not available here: ${e.message || e}`, true);
    }
  });

  // ---- The panel ----

  function note(text, error = false) {
    $("note").textContent = text;
    $("note").classList.toggle("error", error);
  }

  function sizeText(bytes) {
    return bytes < 1024 ? `${bytes} B` : `${Math.round(bytes / 1024)} KB`;
  }

  function namesIn(folder) {
    return [...desktop.keys()]
      .filter((p) => p.startsWith(`${folder}/`))
      .map((p) => p.slice(folder.length + 1))
      .sort();
  }

  function button(text, label, action) {
    const b = document.createElement("button");
    b.type = "button";
    b.textContent = text;
    if (label) b.setAttribute("aria-label", label);
    b.addEventListener("click", action);
    return b;
  }

  function fileRow(folder, name, open) {
    const item = document.createElement("li");
    const path = `${folder}/${name}`;
    let title;
    if (open) {
      title = button(name, `Edit ${path}`, open);
    } else {
      title = document.createElement("span");
      title.textContent = name;
    }
    title.classList.add("name");
    const size = document.createElement("span");
    size.className = "size";
    size.textContent = sizeText(desktop.get(path).length);
    item.append(
      title,
      size,
      button("Download", `Download ${path}`, () => download(name, desktop.get(path), "application/octet-stream")),
      button("Delete", `Delete ${path}`, () => removeFile(folder, name))
    );
    return item;
  }

  function listFiles() {
    if (!mounted) return;
    $("scripts").replaceChildren(...namesIn("desk").map((n) => fileRow("desk", n, () => openEditor(n))));
    $("pictures").replaceChildren(...namesIn("gfx").map((n) => fileRow("gfx", n, null)));
    fillPictureChoices();
    if (editing) check(); // an icon's place follows the desk's files
  }

  // Keeps a file: in the shell's folder at once (an icon runs its script as
  // it is now) and in the browser.
  async function putFile(path, bytes) {
    desktop.set(path, bytes);
    if (path !== INI) FS().writeFile(`${START}/${path}`, bytes);
    await keep([[path, bytes]]);
  }

  async function removeFile(folder, name) {
    const path = `${folder}/${name}`;
    const warning = path === "desk/boot.txt" ? " The shell cannot start without it." : "";
    if (!window.confirm(`Delete ${path}?${warning}`)) return;
    desktop.delete(path);
    try {
      FS().unlink(`${START}/${path}`);
    } catch (e) {
      // not in the shell's folder
    }
    if (folder === "desk" && editing === name) closeEditor();
    listFiles();
    note(`Deleted ${path}; the shell shows it no more when it starts again.`);
    await keep([], [path]);
  }

  // ---- The script editor ----
  //
  // Scripts are bytes; the editor shows each byte as the character of that
  // code, and the byte 255 (which draws nothing, so it stands in for a
  // blank inside a word) as ␣. Line numbers count from 1. As one types, the
  // checker's findings (Module.checkScript) are marked beside their lines
  // and listed under the editor.

  function bytesToText(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return text.replaceAll("\xff", STANDIN);
  }

  function textToBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      const c = text[i];
      const code = c === STANDIN ? 255 : text.charCodeAt(i);
      if (code > 255) {
        const line = text.slice(0, i).split("\n").length;
        throw new Error(`line ${line} holds "${c}": a script holds only characters up to ÿ`);
      }
      bytes[i] = code;
    }
    return bytes;
  }

  // The shell's checker on a script of desk/ as the editor holds it, with
  // the settings the next session starts with: [{line, message}], each as
  // tresko --check says it, line null for the file as a whole (its name,
  // its icon). The checker writes the stand-in byte as \xff; the list shows
  // it as the editor does.
  function checkScript(name, bytes) {
    const label = new TextEncoder().encode(`${name}\0`);
    const settings = desktop.get(INI) || bundledIni();
    const at = Module._web_script_buffer(label.length + settings.length + bytes.length);
    Module.HEAPU8.set(label, at);
    Module.HEAPU8.set(settings, at + label.length);
    Module.HEAPU8.set(bytes, at + label.length + settings.length);
    const text = Module.UTF8ToString(
      Module._web_check_script(at, at + label.length, settings.length, at + label.length + settings.length, bytes.length)
    );
    const prefix = `desk/${name}:`;
    const shown = (message) => message.replaceAll("\\xff", STANDIN);
    return text
      .split("\n")
      .filter((line) => line !== "")
      .map((line) => {
        const rest = line.startsWith(prefix) ? line.slice(prefix.length) : ` ${line}`;
        const numbered = /^(\d+): /.exec(rest);
        if (numbered) return { line: Number(numbered[1]), message: shown(rest.slice(numbered[0].length)) };
        return { line: null, message: shown(rest.trimStart()) };
      });
  }
  Module.checkScript = checkScript;

  let findings = [];

  function showGutter() {
    const lines = $("text").value.split("\n").length;
    const marked = new Map();
    for (const f of findings) {
      if (f.line !== null) marked.set(f.line, marked.has(f.line) ? `${marked.get(f.line)}\n${f.message}` : f.message);
    }
    const gutter = $("gutter");
    gutter.replaceChildren();
    for (let line = 1; line <= lines; ++line) {
      const row = document.createElement("span");
      row.textContent = marked.has(line) ? `! ${line}` : String(line);
      if (marked.has(line)) {
        row.className = "finding";
        row.title = marked.get(line);
      }
      gutter.append(row, "\n");
    }
    gutter.scrollTop = $("text").scrollTop;
  }

  function showFindings(list) {
    findings = Array.isArray(list)
      ? list.filter((f) => (f.line === null || Number.isInteger(f.line)) && typeof f.message === "string")
      : [];
    $("findings").replaceChildren(
      ...findings.map((f) => {
        const item = document.createElement("li");
        item.textContent = f.line === null ? f.message : `Line ${f.line}: ${f.message}`;
        return item;
      })
    );
    showGutter();
  }

  let checkTimer = 0;
  function check() {
    clearTimeout(checkTimer);
    checkTimer = setTimeout(() => {
      if (!editing || typeof Module.checkScript !== "function") return showFindings([]);
      try {
        showFindings(Module.checkScript(editing, textToBytes($("text").value)));
      } catch (e) {
        showFindings([]);
      }
    }, 150);
  }

  $("text").addEventListener("input", () => {
    showGutter();
    check();
  });
  $("text").addEventListener("scroll", () => {
    $("gutter").scrollTop = $("text").scrollTop;
  });

  function typeStandin() {
    const area = $("text");
    area.focus();
    area.setRangeText(STANDIN, area.selectionStart, area.selectionEnd, "end");
    area.dispatchEvent(new Event("input"));
  }
  $("text").addEventListener("keydown", (event) => {
    if (event.key === " " && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      typeStandin();
    } else if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      $("editor").requestSubmit();
    }
  });
  $("standin").addEventListener("click", typeStandin);

  function openEditor(name) {
    const bytes = desktop.get(`desk/${name}`);
    if (!bytes) {
      note(`desk/${name} is no more.`, true);
      return;
    }
    $("text").value = bytesToText(bytes);
    editing = name;
    $("editing").textContent = `desk/${name}`;
    $("editor").hidden = false;
    $("text").focus({ preventScroll: true });
    $("text").scrollTop = 0;
    findings = [];
    showFindings([]);
    check();
  }

  function closeEditor() {
    editing = null;
    $("editor").hidden = true;
  }

  $("close-editor").addEventListener("click", closeEditor);

  $("editor").addEventListener("submit", async (event) => {
    event.preventDefault();
    if (!editing) return;
    let bytes;
    try {
      bytes = textToBytes($("text").value);
    } catch (e) {
      note(`Not saved: ${e.message}`, true);
      return;
    }
    const name = editing;
    await putFile(`desk/${name}`, bytes);
    listFiles();
    note(`Saved desk/${name}: its icon runs it as it is now.`);
  });

  $("add-script").addEventListener("submit", async (event) => {
    event.preventDefault();
    const name = $("new-name").value.trim();
    if (!NAME.test(name)) {
      note("A script's name is 1 to 8 letters, digits, - or _.", true);
      return;
    }
    const file = `${name.toLowerCase()}.txt`;
    if (desktop.has(`desk/${file}`)) {
      note(`desk/${file} exists already.`, true);
      return;
    }
    $("new-name").value = "";
    await putFile(`desk/${file}`, textToBytes(`newwin 1 160 120 ${name}\nprint 10 40 Hello! 1\n`));
    listFiles();
    openEditor(file);
    note(`Added desk/${file}: its icon appears when the shell starts again.`);
  });

  // ---- Pictures ----

  // Why the shell could not draw a picture file, or null: it draws
  // uncompressed BMP files and icon files of 4, 8 or 24 bits a pixel.
  function pictureProblem(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const u16 = (at) => view.getUint16(at, true);
    const u32 = (at) => view.getUint32(at, true);
    const size = bytes.length;
    const image = (at, dataAt, icon) => {
      if (at + 40 > size) return "its picture header is cut short";
      if (bytes[at] === 0x89 && bytes[at + 1] === 0x50) return "it holds a PNG picture, which the shell does not draw";
      const width = view.getInt16(at + 4, true);
      let height = view.getInt16(at + 8, true);
      const bits = u16(at + 14);
      if (![4, 8, 24].includes(bits)) return `it has ${bits} bits a pixel; the shell draws 4, 8 or 24`;
      if (u32(at + 16) !== 0) return "it is compressed; the shell draws uncompressed pictures only";
      if (icon) height = Math.trunc(height / 2);
      if (width <= 0 || height <= 0) return "it has no rows the shell draws (no width or height, or rows stored top down)";
      const rowBytes = bits === 4 ? Math.ceil(width / 2) : (bits / 8) * width;
      const row = Math.ceil(rowBytes / 4) * 4;
      const palette = bits <= 8 ? 4 << bits : 0;
      const first = bits === 4 || icon ? at + 40 + palette : dataAt;
      if (first + row * height > size) return "its pixel rows are cut short";
      return null;
    };
    if (size < 6) return "it is too short to be a picture";
    if (bytes[0] === 0x42 && bytes[1] === 0x4d) {
      if (size < 54) return "its header is cut short";
      return image(14, u32(10), false);
    }
    if (u16(0) !== 0 || u16(2) !== 1) return "it is neither a BMP file nor an icon file";
    const count = u16(4);
    if (count === 0) return "the icon file holds no picture";
    if (6 + 16 * count > size) return "the icon file's list of pictures is cut short";
    for (let k = 0; k < count; ++k) {
      const problem = image(u32(6 + 16 * k + 12), 0, true);
      if (problem) return count > 1 ? `its picture ${k + 1}: ${problem}` : problem;
    }
    return null;
  }

  $("upload").addEventListener("change", async (event) => {
    const done = [];
    const refused = [];
    for (const file of event.target.files) {
      const name = file.name.toLowerCase();
      if (!PICTURE.test(file.name)) {
        refused.push(`${file.name} (a name of 1 to 8 letters, digits, - or _, then .bmp or .ico)`);
        continue;
      }
      if (file.size > LARGEST_UPLOAD) {
        refused.push(`${file.name} (larger than ${sizeText(LARGEST_UPLOAD)})`);
        continue;
      }
      const bytes = new Uint8Array(await file.arrayBuffer());
      const problem = pictureProblem(bytes);
      if (problem) {
        refused.push(`${file.name} (${problem})`);
        continue;
      }
      if (desktop.has(`gfx/${name}`) && !window.confirm(`gfx/${name} exists. Replace it with the file uploaded?`)) {
        refused.push(`${file.name} (you kept the one there)`);
        continue;
      }
      await putFile(`gfx/${name}`, bytes);
      done.push(name);
    }
    event.target.value = "";
    listFiles();
    let text = done.length ? `Uploaded ${done.join(", ")}; the shell shows them when it starts again.` : "";
    if (refused.length) text += ` Not uploaded: ${refused.join("; ")}.`;
    note(text.trim(), refused.length > 0);
  });

  // ---- Settings: the configuration's entries as the shell reads them ----

  // The entries of a configuration: every line that is no comment.
  function entriesOf(bytes) {
    const text = bytesToText(bytes).replaceAll(STANDIN, "\xff");
    const lines = text.split("\n").map((l) => l.replace(/\r$/, ""));
    if (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
    return lines.filter((l) => !l.startsWith("'"));
  }

  function numberOf(text) {
    const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][+-]?\d+)?)/.exec(text || "");
    return m ? Number(m[1].replace(/[dD]/, "e")) : 0;
  }

  // To the nearest whole number, a half to the even one, as the shell rounds.
  function rounded(x) {
    const r = Math.round(x);
    return Math.abs(x % 1) === 0.5 && r % 2 !== 0 ? r - 1 : r;
  }

  function readSettings(bytes) {
    const e = entriesOf(bytes);
    const mode = rounded(numberOf(e[0]));
    if (mode !== 12 && mode !== 7) throw new Error(`its display mode is "${e[0] || ""}"; the shell shows 12 and 7`);
    return {
      mode,
      wallpaper: e[2] === "1",
      wallpaperPicture: (e[3] || "").trim(),
      iconPicture: (e[4] || "").trim(),
      saver: rounded(numberOf(e[5])) === 1,
      delay: Math.min(Math.max(numberOf(e[6]), 0), 546),
    };
  }

  // The bundled configuration with the entries given: its comments say
  // what each entry is.
  function writeSettings(s) {
    const values = {
      1: String(s.mode),
      3: s.wallpaper ? "1" : "0",
      4: s.wallpaperPicture,
      5: s.iconPicture,
      6: s.saver ? "1" : "0",
      7: String(s.delay),
    };
    const out = [];
    let entry = 0;
    const lines = bytesToText(bundledIni()).replaceAll(STANDIN, "\xff").split("\n");
    if (lines[lines.length - 1] === "") lines.pop();
    for (const line of lines) {
      if (line.startsWith("'")) {
        out.push(line);
      } else {
        entry += 1;
        out.push(entry in values ? values[entry] : line);
      }
    }
    for (entry += 1; entry <= 7; ++entry) out.push(entry in values ? values[entry] : "");
    return textToBytes(`${out.join("\n")}\n`);
  }

  function currentSettings() {
    try {
      return readSettings(desktop.get(INI) || bundledIni());
    } catch (e) {
      return readSettings(bundledIni());
    }
  }

  function choose(select, names, chosen) {
    const options = names.map((n) => new Option(n, n));
    if (chosen && !names.some((n) => n.toLowerCase() === chosen.toLowerCase())) {
      options.push(new Option(`${chosen} (not in gfx/)`, chosen));
    }
    select.replaceChildren(...options);
    const match = [...select.options].find((o) => o.value.toLowerCase() === chosen.toLowerCase());
    if (match) select.value = match.value;
  }

  function fillPictureChoices(s = null) {
    if (!mounted) return;
    const settings = s || {
      wallpaperPicture: $("set-wallpaper-picture").value || currentSettings().wallpaperPicture,
      iconPicture: $("set-icon-picture").value || currentSettings().iconPicture,
    };
    const pictures = namesIn("gfx");
    choose($("set-wallpaper-picture"), pictures, settings.wallpaperPicture);
    choose($("set-icon-picture"), pictures, settings.iconPicture);
  }

  function fillSettings(s = currentSettings()) {
    $("set-mode").value = String(s.mode);
    $("set-wallpaper").checked = s.wallpaper;
    $("set-saver").checked = s.saver;
    $("set-delay").value = String(s.delay);
    fillPictureChoices(s);
  }

  $("settings").addEventListener("submit", async (event) => {
    event.preventDefault();
    const delay = Number($("set-delay").value);
    if (!Number.isFinite(delay) || delay < 0 || delay > 546) {
      note("The saver's delay is a number of minutes from 0 to 546.", true);
      return;
    }
    const settings = {
      mode: Number($("set-mode").value),
      wallpaper: $("set-wallpaper").checked,
      wallpaperPicture: $("set-wallpaper-picture").value,
      iconPicture: $("set-icon-picture").value,
      saver: $("set-saver").checked,
      delay,
    };
    await putFile(INI, writeSettings(settings));
    note("Saved the settings: the shell uses them when it starts again.");
    check(); // the screen a window must fit
  });
  $("settings-bundled").addEventListener("click", () => {
    fillSettings(readSettings(bundledIni()));
    note("The form shows the bundled settings: save them to use them.");
  });

  // ---- Export and import: the desktop as a ZIP file ----

  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  async function squeeze(bytes) {
    if (!("CompressionStream" in window) || bytes.length === 0) return null;
    try {
      const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate-raw"));
      return new Uint8Array(await new Response(stream).arrayBuffer());
    } catch (e) {
      return null;
    }
  }

  // Unpacks at most `limit` bytes, or throws.
  async function unsqueeze(bytes, limit) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    const reader = stream.getReader();
    const parts = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      length += value.length;
      if (length > limit) {
        reader.cancel().catch(() => {});
        throw new Error("it unpacks to more than it says");
      }
      parts.push(value);
    }
    const out = new Uint8Array(length);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  async function makeZip(files) {
    const local = [];
    const central = [];
    let offset = 0;
    const d = new Date();
    const time = (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1);
    const date = ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate();
    for (const [name, bytes] of files) {
      const nameBytes = new TextEncoder().encode(name);
      const packed = await squeeze(bytes);
      const deflated = packed !== null && packed.length < bytes.length;
      const body = deflated ? packed : bytes;
      const crc = crc32(bytes);
      const header = (signature, extra) => {
        const h = new DataView(new ArrayBuffer(extra));
        h.setUint32(0, signature, true);
        return h;
      };
      const l = header(0x04034b50, 30);
      l.setUint16(4, 20, true);
      l.setUint16(8, deflated ? 8 : 0, true);
      l.setUint16(10, time, true);
      l.setUint16(12, date, true);
      l.setUint32(14, crc, true);
      l.setUint32(18, body.length, true);
      l.setUint32(22, bytes.length, true);
      l.setUint16(26, nameBytes.length, true);
      local.push(new Uint8Array(l.buffer), nameBytes, body);
      const c = header(0x02014b50, 46);
      c.setUint16(4, 0x0314, true); // made on Unix, so the modes below count
      c.setUint16(6, 20, true);
      c.setUint16(10, deflated ? 8 : 0, true);
      c.setUint16(12, time, true);
      c.setUint16(14, date, true);
      c.setUint32(16, crc, true);
      c.setUint32(20, body.length, true);
      c.setUint32(24, bytes.length, true);
      c.setUint16(28, nameBytes.length, true);
      c.setUint32(38, (name.endsWith("/") ? 0o40755 : 0o100644) * 0x10000 + (name.endsWith("/") ? 0x10 : 0), true);
      c.setUint32(42, offset, true);
      central.push(new Uint8Array(c.buffer), nameBytes);
      offset += 30 + nameBytes.length + body.length;
    }
    const size = central.reduce((n, p) => n + p.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true);
    end.setUint32(12, size, true);
    end.setUint32(16, offset, true);
    return new Blob([...local, ...central, new Uint8Array(end.buffer)], { type: "application/zip" });
  }

  // The files of a ZIP file: [name, bytes], directories left out.
  async function readZip(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 65535); --at) {
      if (view.getUint32(at, true) === 0x06054b50) {
        end = at;
        break;
      }
    }
    if (end < 0) throw new Error("it is no ZIP file");
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const files = [];
    let total = 0;
    for (let k = 0; k < count; ++k) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw new Error("its list of files is broken");
      const flags = view.getUint16(at + 8, true);
      const method = view.getUint16(at + 10, true);
      const crc = view.getUint32(at + 16, true);
      const packedSize = view.getUint32(at + 20, true);
      const size = view.getUint32(at + 24, true);
      const nameLength = view.getUint16(at + 28, true);
      const skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      const localAt = view.getUint32(at + 42, true);
      const name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
      at += 46 + skip;
      if (name.endsWith("/")) continue;
      if (flags & 1) throw new Error(`${name} is encrypted`);
      total += size;
      if (total > LARGEST_IMPORT) throw new Error(`it unpacks to more than ${sizeText(LARGEST_IMPORT)}`);
      if (localAt + 30 > bytes.length || view.getUint32(localAt, true) !== 0x04034b50) throw new Error(`${name} is broken`);
      const bodyAt = localAt + 30 + view.getUint16(localAt + 26, true) + view.getUint16(localAt + 28, true);
      const body = bytes.subarray(bodyAt, bodyAt + packedSize);
      if (body.length !== packedSize) throw new Error(`${name} is cut short`);
      let data;
      if (method === 0) {
        data = body;
      } else if (method === 8 && "DecompressionStream" in window) {
        data = await unsqueeze(body, size);
      } else {
        throw new Error(`${name} is packed in a way this page does not unpack (method ${method})`);
      }
      if (data.length !== size || crc32(data) !== crc) throw new Error(`${name} is damaged`);
      files.push([name, new Uint8Array(data)]);
    }
    return files;
  }

  $("export").addEventListener("click", async () => {
    const files = [];
    files.push([INI, desktop.get(INI) || bundledIni()]);
    for (const folder of ["desk", "gfx"]) {
      for (const name of namesIn(folder)) files.push([`${folder}/${name}`, desktop.get(`${folder}/${name}`)]);
    }
    files.push(["tmp/", new Uint8Array(0)]);
    const name = `tresko-desktop-${stamp()}.zip`;
    download(name, await makeZip(files));
    note(`Exported your desktop as ${name}: a start directory, to import here or anywhere else.`);
  });

  // A desktop from a ZIP file: tresko.ini, desk/ and gfx/ (also inside one
  // folder). Anything else is left out; a file the shell could not use
  // refuses the whole import.
  async function importDesktop(file) {
    if (file.size > LARGEST_IMPORT) throw new Error(`it is larger than ${sizeText(LARGEST_IMPORT)}`);
    let files = await readZip(new Uint8Array(await file.arrayBuffer()));
    const tops = new Set(files.map(([n]) => n.split("/")[0]));
    if (tops.size === 1 && files.every(([n]) => n.includes("/")) && !["desk", "gfx"].includes([...tops][0])) {
      const top = [...tops][0].length + 1;
      files = files.map(([n, b]) => [n.slice(top), b]);
    }
    const taken = new Map();
    const left = [];
    for (const [name, bytes] of files) {
      const [folder, leaf, ...deeper] = name.split("/");
      if (name === INI) {
        readSettings(bytes);
        taken.set(INI, bytes);
      } else if (folder === "desk" && leaf && !deeper.length && !leaf.startsWith(".")) {
        if (!SCRIPT.test(leaf)) throw new Error(`desk/${leaf} is no name the page keeps (up to 8 letters, digits, - or _, a dot and 3 more)`);
        taken.set(`desk/${leaf.toLowerCase()}`, bytes);
      } else if (folder === "gfx" && leaf && !deeper.length && !leaf.startsWith(".")) {
        if (!PICTURE.test(leaf)) throw new Error(`gfx/${leaf} is no picture name (up to 8 letters, digits, - or _, then .bmp or .ico)`);
        const problem = pictureProblem(bytes);
        if (problem) throw new Error(`gfx/${leaf}: ${problem}`);
        taken.set(`gfx/${leaf.toLowerCase()}`, bytes);
      } else if (folder !== "tmp" && !name.startsWith(".")) {
        left.push(name);
      }
    }
    if (!taken.has("desk/boot.txt")) throw new Error("it has no desk/boot.txt, the script the shell starts with");
    if (!taken.has(INI)) taken.set(INI, bundledIni());
    const scripts = [...taken.keys()].filter((p) => p.startsWith("desk/")).length;
    const pictures = [...taken.keys()].filter((p) => p.startsWith("gfx/")).length;
    if (!window.confirm(`Replace your desktop with the one in ${file.name} (${scripts} scripts, ${pictures} pictures and its settings)?`)) {
      return;
    }
    desktop.clear();
    for (const [path, bytes] of taken) desktop.set(path, bytes);
    await keep([...desktop, [FILLED, 1]], [], true);
    closeEditor();
    listFiles();
    fillSettings();
    const skipped = left.length ? ` Left out: ${left.join(", ")}.` : "";
    note(`Imported the desktop of ${file.name}; the shell starts on it.${skipped}`);
    startAgain();
  }

  $("import-button").addEventListener("click", () => $("import").click());
  $("import").addEventListener("change", async (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (!file) return;
    try {
      await importDesktop(file);
    } catch (e) {
      note(`Not imported: ${file.name}: ${e.message || e}.`, true);
    }
  });

  // ---- The panel's other buttons ----

  $("again").addEventListener("click", startAgain);
  $("restart").addEventListener("click", startAgain);
  $("reset").addEventListener("click", () => {
    if (!window.confirm("Replace desk/, gfx/ and the settings with the bundled desktop? Your changes are lost.")) return;
    resetWanted = true;
    startAgain();
  });
  $("fold").addEventListener("click", () => {
    const folded = $("page").classList.toggle("folded");
    $("fold").setAttribute("aria-expanded", String(!folded));
    $("fold").textContent = folded ? "Show the panel" : "Hide the panel";
    layout();
  });

  layout();
  const program = document.createElement("script");
  program.src = "tresko.js";
  program.onerror = () => showState("The program could not be loaded.", true);
  document.body.append(program);
})();
