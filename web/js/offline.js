// Working offline and installing: the service worker (sw.js) keeps the
// page's files at the first visit; the manifest (manifest.webmanifest)
// lets the browser install the page as an app.

if ("serviceWorker" in navigator && window.isSecureContext) {
  navigator.serviceWorker.register("sw.js").catch((e) => console.log(`The page will not work offline: ${e}`));
}
