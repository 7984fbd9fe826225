// Voice activity from microphone levels: when an utterance begins and when it ends.

export const talkTiming = {
  start: 150,
  end: 900,
  minLevel: 0.05,
  overFloor: 3,
  whileSpeaking: 2.5,
  quietRestart: 3000,
  longest: 60000,
} as const;

export interface VadState {
  speaking: boolean;
  /** ms loud in a row */
  above: number;
  /** ms quiet in a row */
  below: number;
  floor: number;
}

export interface VadStep extends VadState {
  started: boolean;
  ended: boolean;
}

export const quietVad = (): VadState => ({ speaking: false, above: 0, below: 0, floor: 0.02 });

export function vadStep(state: VadState, level: number, elapsedMs: number, agentSpeaking: boolean): VadStep {
  const threshold =
    Math.max(talkTiming.minLevel, state.floor * talkTiming.overFloor) *
    (agentSpeaking ? talkTiming.whileSpeaking : 1);
  const loud = level > threshold;
  const above = loud ? state.above + elapsedMs : 0;
  const below = loud ? 0 : state.below + elapsedMs;
  const floor = !state.speaking && !loud ? state.floor * 0.97 + level * 0.03 : state.floor;
  const started = !state.speaking && above >= talkTiming.start * (agentSpeaking ? 2 : 1);
  const ended = state.speaking && below >= talkTiming.end;
  const speaking = started || (state.speaking && !ended);
  return { speaking, above, below, floor, started, ended };
}
