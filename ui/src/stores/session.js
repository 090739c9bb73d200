// The state of the main window's flows: the loaded video and the flags of
// starting, stopping, results and the batch.
import { reactive } from 'vue';
import { emptyBatch } from '../logic/batch.js';

export const sessionStore = reactive({
  videoPath: null, // as opened
  videoInfo: null, // load_video's answer: {path, duration, width, height, fps}
  modelReady: false,
  resultReceived: false,
  starting: false,
  stopping: false,
  successTitle: null,
  batch: emptyBatch(),
});
