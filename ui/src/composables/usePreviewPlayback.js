// Starting and keeping the preview playing: play with a tag (a refused start
// is retried or started muted), unmuting, play/pause, the media element's
// events and the watchdog that carries playback over holes in the buffer.
import { gapResume, insideBuffered, rangesOf } from '../logic/previewBuffer.js';
import { elementErrorText, MUTED_START, mutedRefusedText, playRefusedText } from '../logic/previewTexts.js';

const RETRY_MS = 120;

// ctx: video() → the element; ui → the player's reactive flags and texts;
// diagnosis() → the state line of the media stack.
export function usePreviewPlayback(ctx) {
  const { ui } = ctx;
  let retryTimer = 0;
  const self = {
    playAfterRestart: false,
    mutedStart: false,

    async play(tag) {
      const v = ctx.video();
      if (!v) return;
      try {
        await v.play();
      } catch (e) {
        const name = e?.name || String(e);
        ui.paused = true;
        ui.initial = false;
        ui.diag = playRefusedText(tag, name, ctx.diagnosis());
        if (name === 'AbortError' && !tag.endsWith('-retry')) {
          clearTimeout(retryTimer);
          retryTimer = setTimeout(() => self.play(`${tag}-retry`), RETRY_MS);
        } else if (name === 'NotAllowedError' && !v.muted) {
          await self.playMuted(v, tag);
        }
      }
    },

    // The web view refused to start with sound: start muted; a click turns it on.
    async playMuted(v, tag) {
      v.muted = true;
      self.mutedStart = true;
      try {
        await v.play();
        ui.diag = MUTED_START;
      } catch (e) {
        ui.diag = mutedRefusedText(tag, e?.name || String(e));
      }
    },

    unmute() {
      if (!self.mutedStart) return;
      const v = ctx.video();
      v.muted = false;
      self.mutedStart = false;
      ui.diag = '';
      self.play('unmute');
    },

    toggle() {
      const v = ctx.video();
      if (!v) return;
      if (self.mutedStart) self.unmute();
      if (v.paused) self.play('toggle');
      else v.pause();
    },

    onPlaying() {
      ui.loading = false;
      ui.paused = false;
      ui.initial = false;
      ui.error = '';
      self.playAfterRestart = false;
    },

    onCanPlay() {
      ui.loading = false;
      if (self.playAfterRestart && ctx.video()?.paused) self.play('canplay');
    },

    onElementError() {
      const error = ctx.video()?.error;
      if (error) ui.diag = elementErrorText(error.code, error.message || '');
    },

    watchdog() {
      const v = ctx.video();
      if (!v) return;
      const ranges = rangesOf(v.buffered);
      if (self.resumeInside(v, ranges)) return;
      if (v.paused || v.readyState >= 2 || !ranges.length) return;
      const to = gapResume(ranges, v.currentTime);
      if (to === null) return;
      ui.diag = '';
      v.currentTime = to;
      self.play('watchdog');
    },

    // With the playhead inside the buffer the wait is over: playback resumes
    // when a restart asked for it. Also right after each append, so a seek
    // does not wait for the next watchdog round (the element's canplay comes
    // late or never in some engines while it is paused).
    resumeInside(v, ranges = rangesOf(v.buffered)) {
      if (!insideBuffered(ranges, v.currentTime)) return false;
      ui.loading = false;
      ui.initial = false;
      if (self.playAfterRestart && v.paused) self.play('watchdog-resume');
      return true;
    },

    stop() {
      clearTimeout(retryTimer);
    },
  };
  return self;
}
