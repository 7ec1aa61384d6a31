// Scripts and the configuration are bytes, not UTF-8: the page shows each
// byte as the character of that code, and the byte 255 (which draws
// nothing, so it stands in for a blank inside a word) as ␣.

export const STANDIN = "␣";

export function bytesToText(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return text.replaceAll("\xff", STANDIN);
}

export function textToBytes(text) {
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
