// A source's loudest sample in each of equal stretches, for the clip editors' pictures.

export interface WaveformInfo {
  peaks: number[];
  duration: number;
}

export const waveformColumns = 128;

export function waveformPeaks(buffer: AudioBuffer, count = waveformColumns): number[] {
  const n = buffer.length;
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c));
  return Array.from({ length: count }, (_, r) => {
    const from = Math.floor((r * n) / count);
    const to = Math.min(n, Math.max(from + 1, Math.floor(((r + 1) * n) / count)));
    let peak = 0;
    for (const data of channels) {
      for (let i = from; i < to; i += 1) peak = Math.max(peak, Math.abs(data[i]));
    }
    return peak;
  });
}
