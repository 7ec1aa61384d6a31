// The page's two messages: the screen's state under it (loading, running,
// ended, a run-time error) and the panel's note on the last thing done.

import { $ } from "./dom.js";

export function showState(text, error = false) {
  $("state").textContent = text;
  $("state").classList.toggle("error", error);
}

export function note(text, error = false) {
  $("note").textContent = text;
  $("note").classList.toggle("error", error);
}
