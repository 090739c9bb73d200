// One preview session as the player lives it: starting it, its events (plan,
// segments, done, error), following and seeking on the output timeline, the
// keys, the watchdog, and closing, which hands the position back.
import { computed, onMounted, onUnmounted, reactive, ref } from 'vue';
import { emit as emitEvent, errorText, invoke, listen } from '../bridge.js';
import { usePreviewStream } from './usePreviewStream.js';
import { usePreviewPlayback } from './usePreviewPlayback.js';
import { followMedia, mediaTimeFor, planTotal, segmentAt, segmentStarts, startPosition, steppedTime } from '../logic/previewPlan.js';
import { rangesOf } from '../logic/previewBuffer.js';
import { diagnosis, PREPARING, statusText } from '../logic/previewTexts.js';

const SEEK_STEP = 5;
const WATCHDOG_MS = 700;
const HINT_MS = 3200;
const INITIAL_MS = 5000;
const ERROR_MS = 6000;

// args: the player's properties (the session's arguments); video: the element's
// ref; onClose(position): the player closed itself.
export function usePreviewSession(args, { video, onClose }) {
  const segs = ref([]);
  const starts = computed(() => segmentStarts(segs.value));
  const total = computed(() => planTotal(segs.value));
  const ui = reactive({
    position: 0,
    current: -1,
    done: false,
    closed: false,
    paused: true,
    initial: true,
    loading: true,
    dragging: false,
    wasPlaying: false,
    status: PREPARING,
    error: '',
    diag: '',
    hint: true,
  });

  let sessionId = '';
  let errorTimer = 0;
  const timers = [];
  const cleanups = [];

  const currentText = computed(() => segs.value[ui.current]?.text ?? '');
  const status = computed(() => statusText({ ...ui, position: ui.position, total: total.value }));
  const showPlayButton = computed(() => ui.paused && !ui.initial && !ui.error && !ui.loading);

  function showError(text, timed) {
    ui.error = text;
    clearTimeout(errorTimer);
    if (timed) errorTimer = setTimeout(() => (ui.error = ''), ERROR_MS);
  }

  function diagnose() {
    const v = video.value;
    const ranges = rangesOf(v?.buffered);
    return diagnosis({
      readyState: v?.readyState ?? 0,
      networkState: v?.networkState ?? 0,
      bufferedEnd: ranges.length ? ranges[ranges.length - 1][1] : null,
      sourceState: stream.sourceState(),
      errorCode: v?.error?.code ?? null,
    });
  }

  const stream = usePreviewStream({
    video: () => video.value,
    closed: () => ui.closed,
    planLength: () => segs.value.length,
    diag: (text) => (ui.diag = text),
    error: showError,
    diagnosis: diagnose,
    buffered: () => {
      ui.loading = false;
      ui.initial = false;
      if (video.value) playback.resumeInside(video.value);
    },
  });

  const playback = usePreviewPlayback({ video: () => video.value, ui, diagnosis: diagnose, stream });

  // Starts over at segment `index`; the back end renders from there on.
  function restart(index, autoplay) {
    if (ui.closed) return;
    ui.loading = true;
    stream.restart(index);
    if (sessionId) invoke('preview_seek', { sessionId, index }).catch(() => {});
    playback.playAfterRestart = autoplay;
  }

  function seekTo(t, commit) {
    const index = segmentAt(starts.value, t);
    ui.position = t;
    ui.current = index;
    const placed = stream.appended.get(index);
    if (placed) {
      video.value.currentTime = mediaTimeFor(placed, starts.value[index], t);
      if (ui.wasPlaying) playback.play('seek');
    } else if (commit) {
      restart(index, ui.wasPlaying);
    }
  }

  // Time updates come only every quarter second or so; while playing, every
  // frame also follows, so the overlay changes line with the picture.
  let frameRequest = 0;
  function followFrames() {
    cancelAnimationFrame(frameRequest);
    if (ui.closed || ui.paused) return;
    follow();
    frameRequest = requestAnimationFrame(followFrames);
  }

  function follow() {
    if (ui.dragging || ui.paused || !video.value) return;
    const at = followMedia(stream.appended, starts.value, video.value.currentTime);
    if (!at) return;
    ui.current = at.index;
    ui.position = at.position;
  }

  // The media source ends with the plan's last segment, so the element's end
  // is the plan's end.
  function onEnded() {
    ui.paused = true;
    ui.loading = false;
    const last = segs.value.length - 1;
    if (!stream.appended.has(last)) return;
    ui.current = last;
    ui.position = total.value;
  }

  // The seek bar.
  function seekPress(t) {
    ui.wasPlaying = !video.value.paused;
    playback.unmute();
    ui.dragging = true;
    seekTo(t, false);
  }
  function seekDrag(t) {
    seekTo(t, false);
  }
  function seekRelease(t) {
    ui.dragging = false;
    seekTo(t, true);
  }

  function step(seconds) {
    ui.wasPlaying = !video.value.paused;
    seekTo(steppedTime(ui.position, seconds, total.value), true);
  }

  function onKey(event) {
    if (ui.closed) return;
    if (event.key === 'Escape') return close();
    const actions = { ' ': () => playback.toggle(), ArrowLeft: () => step(-SEEK_STEP), ArrowRight: () => step(SEEK_STEP) };
    const action = actions[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  }

  async function close() {
    if (ui.closed) return;
    ui.closed = true;
    await invoke('set_preview_pos', { at: ui.position }).catch(() => {});
    teardownMedia();
    onClose(ui.position);
  }

  // The main window selects the row before it hears that the preview closed.
  async function locate() {
    const seg = segs.value[ui.current];
    if (seg) await emitEvent('subtitle://locate', seg.orig_start).catch(() => {});
    close();
  }

  // Ends the player for good: nothing more is reported, appended or played.
  function teardownMedia() {
    ui.closed = true;
    stream.teardown();
    if (sessionId) invoke('preview_cancel', { sessionId }).catch(() => {});
  }

  // Session events: those of another session are ignored; those that come
  // before start_preview answers wait for its id.
  const early = [];
  function sessionEvent(handler) {
    return (payload) => {
      if (ui.closed) return;
      if (!sessionId) early.push(() => payload?.session_id === sessionId && handler(payload));
      else if (payload?.session_id === sessionId) handler(payload);
    };
  }

  function onPlan(plan) {
    segs.value = (plan.segs || []).map((s) => ({ ...s }));
    stream.setNext(plan.start_index);
    ui.current = plan.start_index;
    ui.position = startPosition(starts.value, plan.start_index, args.startTime);
    ui.status = '';
  }

  function onSeg(seg) {
    const entry = segs.value[seg.index];
    if (entry) entry.dur = seg.dur;
    stream.segmentReady(seg.index, seg.path, seg.dur, seg.codec);
  }

  function onDone() {
    ui.done = true;
  }

  function onError(failure) {
    showError(failure.msg, true);
  }

  async function startSession() {
    const events = { 'preview://plan': onPlan, 'preview://seg': onSeg, 'preview://done': onDone, 'preview://error': onError };
    for (const [name, handler] of Object.entries(events)) {
      cleanups.push(await listen(name, sessionEvent(handler)));
    }
    try {
      const starting = invoke('start_preview', { ...args });
      // The media pipeline is built while the back end cuts the first segment:
      // the page's thread may be held for seconds by it, the session's is not.
      stream.open();
      sessionId = await starting;
      if (ui.closed) {
        invoke('preview_cancel', { sessionId }).catch(() => {});
        return;
      }
      early.splice(0).forEach((run) => run());
    } catch (e) {
      showError(errorText(e), false);
    }
  }

  onMounted(() => {
    window.addEventListener('keydown', onKey);
    cleanups.push(() => window.removeEventListener('keydown', onKey));
    const watchdog = setInterval(() => {
      if (ui.closed) return;
      invoke('set_preview_pos', { at: ui.position }).catch(() => {});
      stream.pump();
      playback.watchdog();
    }, WATCHDOG_MS);
    timers.push(() => clearInterval(watchdog));
    const hint = setTimeout(() => (ui.hint = false), HINT_MS);
    const initial = setTimeout(() => (ui.initial = false), INITIAL_MS);
    timers.push(() => clearTimeout(hint), () => clearTimeout(initial), () => clearTimeout(errorTimer));
    timers.push(() => cancelAnimationFrame(frameRequest));
    startSession();
  });

  onUnmounted(() => {
    timers.forEach((stop) => stop());
    cleanups.forEach((end) => end());
    playback.stop();
    if (!ui.closed) teardownMedia();
  });

  return {
    ui,
    total,
    currentText,
    status,
    showPlayButton,
    playback,
    follow,
    followFrames,
    onEnded,
    seekPress,
    seekDrag,
    seekRelease,
    locate,
    teardownMedia,
  };
}
