// The subtitle editor's store: its state and everything the editor and the
// flows do with it. The parts live in ./editor/.
export * from './editor/state.js';
export * from './editor/rows.js';
export * from './editor/times.js';
export * from './editor/session.js';
