// The page around the machine: its files (the bundled start directory, with
// desk/ and gfx/ kept in the browser's IndexedDB), the screen's size, mouse
// and keys, the panel, and starting the shell again after it has ended.
"use strict";

(() => {
  const START = "/tresko"; // the start directory the shell runs in
  const BUNDLE = "/bundle"; // the bundled start directory, as shipped
  const KEPT = ["desk", "gfx"]; // kept across reloads
  const MARK = ".bundled"; // in a kept folder once it has been filled
  const LARGEST_UPLOAD = 2 * 1024 * 1024;
  const NAME = /^[A-Za-z0-9_-]{1,8}$/;
  const PICTURE = /^[A-Za-z0-9_-]{1,8}\.(bmp|ico)$/i;

  const $ = (id) => document.getElementById(id);
  const screen = $("screen");

  let ready = false; // the runtime is up
  let running = false; // a session is running
  let mounted = false;
  let persistent = true;
  let errors = []; // what this session wrote to standard error
  let nextSession = null; // starts the next session
  let resetWanted = false;
  let restartWanted = false;
  let stopTimer = 0;
  let syncing = Promise.resolve();
  let editing = null; // the script in the editor, a name in desk/

  const Module = {
    canvas: screen,
    print: (line) => console.log(line),
    printErr: (line) => {
      errors.push(line);
      console.warn(line);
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

  // ---- Files ----

  const FS = () => Module.FS;

  function isFile(path) {
    try {
      return FS().isFile(FS().stat(path).mode);
    } catch (e) {
      return false;
    }
  }

  // The visible names in a folder, sorted.
  function names(folder) {
    try {
      return FS()
        .readdir(folder)
        .filter((n) => !n.startsWith("."))
        .sort();
    } catch (e) {
      return [];
    }
  }

  function removeAll(folder) {
    for (const name of FS().readdir(folder)) {
      if (name === "." || name === "..") continue;
      const path = `${folder}/${name}`;
      if (FS().isDir(FS().stat(path).mode)) {
        removeAll(path);
        FS().rmdir(path);
      } else {
        FS().unlink(path);
      }
    }
  }

  function copyFiles(from, to) {
    for (const name of FS().readdir(from)) {
      if (name === "." || name === ".." || !isFile(`${from}/${name}`)) continue;
      FS().writeFile(`${to}/${name}`, FS().readFile(`${from}/${name}`));
    }
  }

  // One IndexedDB transfer at a time: to the browser (false) or from it.
  function sync(fromBrowser) {
    const run = () =>
      new Promise((resolve, reject) => FS().syncfs(fromBrowser, (error) => (error ? reject(error) : resolve())));
    syncing = syncing.catch(() => {}).then(run);
    return syncing;
  }

  async function keep() {
    if (!persistent) return;
    try {
      await sync(false);
    } catch (e) {
      note(`Your changes could not be kept in this browser: ${e}`, true);
    }
  }

  // Fills the kept folders with the bundled files: the first time, and on
  // a reset.
  function fillFromBundle(folder) {
    removeAll(`${START}/${folder}`);
    copyFiles(`${BUNDLE}/${folder}`, `${START}/${folder}`);
    FS().writeFile(`${START}/${folder}/${MARK}`, "");
  }

  async function mount() {
    for (const dir of [START, ...KEPT.map((f) => `${START}/${f}`), `${START}/tmp`]) {
      if (!FS().analyzePath(dir).exists) FS().mkdir(dir);
    }
    for (const folder of KEPT) FS().mount(FS().filesystems.IDBFS, {}, `${START}/${folder}`);
    try {
      await sync(true);
    } catch (e) {
      persistent = false;
      note(`This browser keeps no files here (${e}): changes last until the page is left.`, true);
    }
    let filled = false;
    for (const folder of KEPT) {
      if (!isFile(`${START}/${folder}/${MARK}`)) {
        fillFromBundle(folder);
        filled = true;
      }
    }
    if (filled) await keep();
    mounted = true;
  }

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
    if (!mounted) await mount();
    if (resetWanted) {
      resetWanted = false;
      for (const folder of KEPT) fillFromBundle(folder);
      await keep();
      closeEditor();
      note("The bundled desktop is back.");
    }
    // The configuration is the bundled one; tmp/ is the shell's own.
    FS().writeFile(`${START}/tresko.ini`, FS().readFile(`${BUNDLE}/tresko.ini`));
    if (!FS().analyzePath(`${START}/tmp`).exists) FS().mkdir(`${START}/tmp`);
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
    keep();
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

  // ---- Screen ----

  function showState(text, error = false) {
    $("state").textContent = text;
    $("state").classList.toggle("error", error);
  }

  // The largest whole number of device pixels per screen pixel that fits.
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const room = $("display").clientWidth;
    const height = window.innerHeight - $("status").offsetHeight - 48;
    const scale = Math.max(
      1,
      Math.floor(Math.min((room * ratio) / screen.width, (height * ratio) / screen.height))
    );
    screen.style.width = `${(screen.width * scale) / ratio}px`;
    screen.style.height = `${(screen.height * scale) / ratio}px`;
  }
  window.addEventListener("resize", layout);

  // The frame pixel under a mouse event.
  function framePoint(event) {
    const box = screen.getBoundingClientRect();
    return [
      Math.floor(((event.clientX - box.left) * screen.width) / box.width),
      Math.floor(((event.clientY - box.top) * screen.height) / box.height),
    ];
  }

  const BUTTONS = { 0: 1, 2: 2, 1: 4 };

  // Browsers let a page sound only after a click or a key.
  function allowSound() {
    try {
      if (!Module.treskoAudio) Module.treskoAudio = new AudioContext();
      if (Module.treskoAudio.state === "suspended") Module.treskoAudio.resume();
    } catch (e) {
      // no sound, no beep
    }
  }
  window.addEventListener("pointerdown", allowSound, true);
  window.addEventListener("keydown", allowSound, true);

  screen.addEventListener("mousemove", (event) => {
    if (ready) Module._web_pointer(...framePoint(event));
  });
  screen.addEventListener("mousedown", (event) => {
    event.preventDefault();
    screen.focus();
    if (!ready || !(event.button in BUTTONS)) return;
    Module._web_pointer(...framePoint(event));
    Module._web_button(1, BUTTONS[event.button]);
  });
  // A button let go outside the screen is let go too.
  window.addEventListener("mouseup", (event) => {
    if (ready && event.button in BUTTONS) Module._web_button(0, BUTTONS[event.button]);
  });
  screen.addEventListener("contextmenu", (event) => event.preventDefault());
  screen.addEventListener("keydown", (event) => {
    if (!ready || event.isComposing || event.metaKey) return;
    const ctrl = event.ctrlKey && !event.altKey ? 1 : 0;
    if (Module.ccall("web_key", "number", ["string", "number"], [event.key, ctrl])) event.preventDefault();
  });

  // ---- The panel ----

  function note(text, error = false) {
    $("note").textContent = text;
    $("note").classList.toggle("error", error);
  }

  function sizeText(bytes) {
    return bytes < 1024 ? `${bytes} B` : `${Math.round(bytes / 1024)} KB`;
  }

  function listFiles() {
    if (!mounted) return;
    const scripts = $("scripts");
    scripts.replaceChildren();
    for (const name of names(`${START}/desk`)) {
      const item = document.createElement("li");
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = name;
      button.addEventListener("click", () => openEditor(name));
      item.append(button);
      scripts.append(item);
    }
    const pictures = $("pictures");
    pictures.replaceChildren();
    for (const name of names(`${START}/gfx`)) {
      const item = document.createElement("li");
      item.textContent = name;
      const size = document.createElement("span");
      size.className = "size";
      try {
        size.textContent = sizeText(FS().stat(`${START}/gfx/${name}`).size);
      } catch (e) {
        size.textContent = "";
      }
      item.append(size);
      pictures.append(item);
    }
  }

  // Scripts are bytes; the editor shows each byte as the character of that
  // code (byte 255, which the bundled scripts put for a blank, is ÿ).
  function bytesToText(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return text;
  }

  function textToBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      const code = text.charCodeAt(i);
      if (code > 255) {
        const line = text.slice(0, i).split("\n").length;
        throw new Error(`line ${line} holds "${text[i]}": a script holds only characters up to ÿ`);
      }
      bytes[i] = code;
    }
    return bytes;
  }

  function openEditor(name) {
    try {
      $("text").value = bytesToText(FS().readFile(`${START}/desk/${name}`));
    } catch (e) {
      note(`desk/${name} cannot be read: ${e}`, true);
      return;
    }
    editing = name;
    $("editing").textContent = `desk/${name}`;
    $("editor").hidden = false;
    $("text").focus();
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
    FS().writeFile(`${START}/desk/${editing}`, bytes);
    note(`Saved desk/${editing}: its icon runs it as it is now.`);
    await keep();
  });

  $("add-script").addEventListener("submit", async (event) => {
    event.preventDefault();
    const name = $("new-name").value.trim();
    if (!NAME.test(name)) {
      note("A script's name is 1 to 8 letters, digits, - or _.", true);
      return;
    }
    const file = `${name.toLowerCase()}.txt`;
    if (FS().analyzePath(`${START}/desk/${file}`).exists) {
      note(`desk/${file} exists already.`, true);
      return;
    }
    FS().writeFile(`${START}/desk/${file}`, textToBytes(`newwin 1 160 120 ${name}\nprint 10 40 Hello! 1\n`));
    $("new-name").value = "";
    listFiles();
    openEditor(file);
    note(`Added desk/${file}: its icon appears when the shell starts again.`);
    await keep();
  });

  $("upload").addEventListener("change", async (event) => {
    const done = [];
    const refused = [];
    for (const file of event.target.files) {
      if (!PICTURE.test(file.name)) {
        refused.push(`${file.name} (a name of 1 to 8 letters, digits, - or _, then .bmp or .ico)`);
      } else if (file.size > LARGEST_UPLOAD) {
        refused.push(`${file.name} (larger than ${sizeText(LARGEST_UPLOAD)})`);
      } else {
        const bytes = new Uint8Array(await file.arrayBuffer());
        FS().writeFile(`${START}/gfx/${file.name.toLowerCase()}`, bytes);
        done.push(file.name.toLowerCase());
      }
    }
    event.target.value = "";
    listFiles();
    let text = done.length ? `Uploaded ${done.join(", ")}; the shell shows them when it starts again.` : "";
    if (refused.length) text += ` Not uploaded: ${refused.join("; ")}.`;
    note(text.trim(), refused.length > 0);
    if (done.length) await keep();
  });

  $("again").addEventListener("click", startAgain);
  $("restart").addEventListener("click", startAgain);
  $("reset").addEventListener("click", () => {
    if (!window.confirm("Replace desk/ and gfx/ with the bundled desktop? Your changes are lost.")) return;
    resetWanted = true;
    startAgain();
  });

  layout();
  const program = document.createElement("script");
  program.src = "tresko.js";
  program.onerror = () => showState("The program could not be loaded.", true);
  document.body.append(program);
})();
