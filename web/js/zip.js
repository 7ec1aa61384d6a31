// ZIP files: a desktop written as one (stored or deflated with the
// browser's own CompressionStream) and the files read back from one, every
// size and check sum checked.

import { sizeText } from "./dom.js";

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

export async function makeZip(files) {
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

// The files of a ZIP file: [name, bytes], directories left out; refused
// when they unpack to more than `limit` bytes.
export async function readZip(bytes, limit) {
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
    if (total > limit) throw new Error(`it unpacks to more than ${sizeText(limit)}`);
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
