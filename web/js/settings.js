// Settings: the configuration's entries as the shell reads them, and the
// form that writes them into the bundled tresko.ini's lines.

import { bytesToText, STANDIN, textToBytes } from "./bytes.js";
import { bundled, bundledIni, changed, desktop, holdsBundled, INI, mounted, namesIn, notKept, onChange, putFile, replaceDesktop, SMALL_BUNDLE } from "./desktop.js";
import { $ } from "./dom.js";
import { check, forgetEdits } from "./editor.js";
import { answer } from "./messages.js";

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

export function readSettings(bytes) {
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

// A bundled configuration with the entries given: its comments say what
// each entry is.
function writeSettings(s, base = bundledIni()) {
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
  const lines = bytesToText(base).replaceAll(STANDIN, "\xff").split("\n");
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

// The display mode the next session starts with.
export const currentMode = () => currentSettings().mode;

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
onChange(() => fillPictureChoices());

export function fillSettings(s = currentSettings()) {
  $("set-mode").value = String(s.mode);
  $("set-wallpaper").checked = s.wallpaper;
  $("set-saver").checked = s.saver;
  $("set-delay").value = String(s.delay);
  fillPictureChoices(s);
}

// The 320 x 200 screen gets a desktop made for it: the bundled 640 x 480
// one (unchanged) becomes the bundled 320 x 200 one, and back; a desktop of
// one's own is kept, after a question, as the screen cuts it off.
async function switchDesktop(settings) {
  const small = settings.mode === 7;
  const was = small ? undefined : SMALL_BUNDLE;
  const wanted = small ? SMALL_BUNDLE : undefined;
  const size = small ? "320 x 200" : "640 x 480";
  if (!holdsBundled(was)) {
    if (!small) return null;
    const ask =
      "Your scripts and pictures are laid out for 640 x 480: at 320 x 200 windows and icons past its edges are cut off. " +
      "Use the bundled desktop made for 320 x 200 instead? It replaces your scripts and pictures (export them first to keep them).";
    if (!window.confirm(ask)) {
      return { text: "Your own desktop is kept: at 320 x 200 the shell cuts off what lies past its edges, windows and icons too." };
    }
  }
  const files = bundled(wanted);
  files.set(INI, writeSettings(settings, bundledIni(wanted)));
  const lost = await replaceDesktop(files);
  forgetEdits();
  changed();
  fillSettings();
  return { lost, text: `The bundled desktop made for ${size} is in place, with these settings.` };
}

// Saves the form's settings; true once they are kept.
export async function saveSettings() {
  const delay = Number($("set-delay").value);
  if (!Number.isFinite(delay) || delay < 0 || delay > 546) {
    answer("settings-answer", "The saver's delay is a number of minutes from 0 to 546.", true);
    return false;
  }
  const settings = {
    mode: Number($("set-mode").value),
    wallpaper: $("set-wallpaper").checked,
    wallpaperPicture: $("set-wallpaper-picture").value,
    iconPicture: $("set-icon-picture").value,
    saver: $("set-saver").checked,
    delay,
  };
  const switched = settings.mode !== currentSettings().mode ? await switchDesktop(settings) : null;
  const lost = switched && switched.lost !== undefined ? switched.lost : await putFile(INI, writeSettings(settings));
  check(); // the screen a window must fit
  const also = switched ? ` ${switched.text}` : "";
  if (lost) answer("settings-answer", `${notKept("The settings", lost)}${also}`, true);
  else answer("settings-answer", `Saved the settings: the shell uses them when it starts again.${also}`);
  return !lost;
}

$("settings").addEventListener("submit", (event) => {
  event.preventDefault();
  saveSettings();
});
$("settings-bundled").addEventListener("click", () => {
  fillSettings(readSettings(bundledIni()));
  answer("settings-answer", "The form shows the bundled settings: save them to use them.");
});
