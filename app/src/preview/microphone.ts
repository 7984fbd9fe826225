// Whether the page can capture audio at all: a microphone request and a media recorder exist.
export function microphoneAvailable(): boolean {
  return (
    typeof navigator !== "undefined" &&
    typeof navigator.mediaDevices?.getUserMedia === "function" &&
    typeof globalThis.MediaRecorder === "function"
  );
}
