// The preview's media source: segments announced by the session are fetched
// from the shell's media server and appended in index order to one buffer in
// "sequence" mode. Each segment is laid at the sum of the announced lengths
// before it (the timestamp offset is set before every append), because some
// engines (WebKitGTK) otherwise drift by tens of milliseconds per join.
import { convertFileSrc, errorText } from '../bridge.js';
import { quotaRemoval, rangesOf } from '../logic/previewBuffer.js';
import { appendFailedText, fetchFailedText, unsupportedText } from '../logic/previewTexts.js';

// hooks: video() → the element; closed() → whether the player is closed;
// planLength() → the number of segments;
// diag(text); error(text, timed) → shown, cleared after a while when timed;
// buffered() → the buffer holds data after an append; diagnosis() → the state line.
export function usePreviewStream(hooks) {
  const ready = new Map(); // index → {path, dur}
  const appended = new Map(); // index → {at, dur}: where it lies in the media source
  let next = 0;
  let cursor = 0;
  let appending = false;
  let generation = 0;
  let codec = '';
  let source = null;
  let buffer = null;
  let url = '';

  function setNext(index) {
    next = index;
  }

  // The media source is opened before the first segment's codec is known: the
  // web view builds its media pipeline (in WebKitGTK seconds on a first use)
  // while the back end cuts, not after.
  function open() {
    if (!source && !hooks.closed() && window.MediaSource) createSource();
  }

  // A segment announced by the session; the first codec makes the buffer.
  function segmentReady(index, path, dur, type) {
    ready.set(index, { path, dur });
    if (!codec && type) useCodec(type);
    pump();
  }

  function useCodec(type) {
    codec = type;
    if (!supported()) {
      hooks.error(unsupportedText(type), false);
      return;
    }
    if (!source) createSource();
    else addBuffer(source);
  }

  const supported = () => !!window.MediaSource && MediaSource.isTypeSupported(codec);

  function createSource() {
    const ms = new MediaSource();
    source = ms;
    url = URL.createObjectURL(ms);
    ms.addEventListener('sourceopen', () => addBuffer(ms), { once: true });
    hooks.video().src = url;
  }

  // One buffer, once the source is open and the codec known.
  function addBuffer(ms) {
    if (source !== ms || buffer || ms.readyState !== 'open' || !codec || !supported()) return;
    buffer = ms.addSourceBuffer(codec);
    buffer.mode = 'sequence';
    pump();
  }

  function dropSource() {
    if (url) URL.revokeObjectURL(url);
    url = '';
    buffer = null;
    source = null;
  }

  // Appends every ready segment from the next index on, one at a time.
  async function pump() {
    if (hooks.closed() || appending || !buffer || buffer.updating) return;
    const seg = ready.get(next);
    if (!seg) return endWhenComplete();
    if (!seg.path) {
      next++;
      return pump();
    }
    appending = true;
    const gen = generation;
    const index = next;
    let appendedOne = false;
    try {
      const bytes = await fetchBytes(seg.path).catch((e) => {
        hooks.error(fetchFailedText(errorText(e)), true);
        return null;
      });
      if (!bytes || hooks.closed() || !buffer || gen !== generation) return;
      appendedOne = await appendAt(bytes, index, seg.dur);
      if (appendedOne && gen === generation) {
        appended.set(index, { at: cursor, dur: seg.dur });
        cursor += seg.dur;
        next = index + 1;
      }
    } finally {
      appending = false;
    }
    if (gen !== generation) return pump();
    if (!appendedOne) return;
    if (buffer && buffer.buffered.length > 0) hooks.buffered();
    endWhenComplete();
    return pump();
  }

  async function appendAt(bytes, index, dur) {
    const sb = buffer;
    for (let attempt = 0; ; attempt++) {
      try {
        sb.timestampOffset = cursor;
        await whenUpdated(sb, () => sb.appendBuffer(bytes));
        return true;
      } catch (e) {
        if (e?.name === 'QuotaExceededError' && attempt === 0 && (await makeRoom(sb))) continue;
        hooks.diag(appendFailedText(index, e?.name || errorText(e), hooks.diagnosis(), bytes.byteLength));
        return false;
      }
    }
  }

  // A full buffer gives back what lies well behind the playhead.
  async function makeRoom(sb) {
    const cut = quotaRemoval(rangesOf(sb.buffered), hooks.video().currentTime);
    if (!cut) return false;
    await whenUpdated(sb, () => sb.remove(cut.start, cut.end));
    for (const [index, a] of appended) if (a.at < cut.end) appended.delete(index);
    return true;
  }

  // Once the plan's last segment is appended nothing more comes into this
  // source: it ends, so playback that reaches it ends too, whether or not the
  // session has made the segments before the start yet.
  function endWhenComplete() {
    const complete = hooks.planLength() > 0 && next >= hooks.planLength();
    if (!complete || !source || source.readyState !== 'open' || !buffer || buffer.updating) return;
    try {
      source.endOfStream();
    } catch {
      // a stream that cannot end still plays what it holds
    }
  }

  // Starts over at segment `index`: a new media source, nothing appended.
  function restart(index) {
    generation++;
    next = index;
    cursor = 0;
    appended.clear();
    dropSource();
    if (!codec || supported()) createSource();
  }

  // The video is emptied: paused, its source released.
  function teardown() {
    generation++;
    const video = hooks.video();
    dropSource();
    try {
      video?.pause();
      video?.removeAttribute('src');
      video?.load();
    } catch {
      // an element already gone has nothing to release
    }
  }

  return {
    ready,
    appended,
    sourceState: () => source?.readyState ?? null,
    setNext,
    open,
    segmentReady,
    pump,
    restart,
    teardown,
    endWhenComplete,
  };
}

async function fetchBytes(path) {
  const response = await fetch(convertFileSrc(path));
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.arrayBuffer();
}

// Runs an operation of a source buffer and waits for its end; a refusal
// (thrown or reported by an error event) rejects.
function whenUpdated(sb, start) {
  return new Promise((resolve, reject) => {
    const stop = () => {
      sb.removeEventListener('updateend', onEnd);
      sb.removeEventListener('error', onError);
    };
    const onEnd = () => {
      stop();
      resolve();
    };
    const onError = () => {
      stop();
      reject(new DOMException('the buffer refused the segment', 'AppendError'));
    };
    sb.addEventListener('updateend', onEnd);
    sb.addEventListener('error', onError);
    try {
      start();
    } catch (e) {
      stop();
      reject(e);
    }
  });
}
