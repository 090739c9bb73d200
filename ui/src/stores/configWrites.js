// Back-end commands that write the configuration file themselves (tool paths,
// setup, voice clones and additions). The window re-reads the configuration
// after each, and every save of the held copy waits for that re-read, so a
// pinned path or a paid clone is never reverted by a stale save.
import { refreshConfig } from './config.js';

let pending = 0;
let waiters = [];

// Runs `command` (a function answering a promise), then re-reads the
// configuration whatever the command's outcome. Answers the command's result.
export async function runConfigWrite(command) {
  pending += 1;
  try {
    return await command();
  } finally {
    try {
      await refreshConfig();
    } finally {
      pending -= 1;
      if (pending === 0) {
        const ready = waiters;
        waiters = [];
        ready.forEach((resolve) => resolve());
      }
    }
  }
}

// Resolves once no such command and no re-read after it is pending.
export function configSettled() {
  if (pending === 0) return Promise.resolve();
  return new Promise((resolve) => waiters.push(resolve));
}
