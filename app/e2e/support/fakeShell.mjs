// The desktop shell's bridge as an init script: answers `sidecar_info` with the given agent address,
// keeps secrets in memory, answers dialogs from a script and records every call. Tests reach it
// through `window.__fakeShell` (`calls`, `fire(event, payload)`, `announce(info)`, `answerDialogs(list)`,
// `deepLink(links)`, `finishDownload()`).

/** Runs in the page before any of its scripts; must not use anything from this module's scope. */
function installFakeShell(options) {
  const listeners = new Map();
  const state = {
    sidecar: options.sidecar ?? null,
    secrets: new Map(Object.entries(options.secrets ?? {})),
    dialogAnswers: [...(options.dialogAnswers ?? [])],
    openAnswers: [...(options.openAnswers ?? [])],
    deepLinks: [...(options.deepLinks ?? [])],
    calls: [],
    update: options.update ?? null,
    downloadGate: null,
  };
  let channels = 0;
  const fire = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
  };
  // The updater: one release, a scripted download (optionally held halfway), scripted failures.
  const download = async (onEvent) => {
    const { contentLength = null, chunks = [], holdHalfway = false } = state.update;
    onEvent.onmessage({ event: "Started", data: { contentLength } });
    for (const [index, chunkLength] of chunks.entries()) {
      if (holdHalfway && index === chunks.length >> 1)
        await new Promise((resolve) => (state.downloadGate = resolve));
      onEvent.onmessage({ event: "Progress", data: { chunkLength } });
    }
    onEvent.onmessage({ event: "Finished" });
    return 2;
  };
  const answer = (cmd, args) => {
    switch (cmd) {
      case "plugin:updater|check":
        return state.update && { rid: 1, currentVersion: "0.21.4", date: null, body: "", ...state.update };
      case "plugin:updater|download":
        return download(args.onEvent);
      case "plugin:updater|install":
        if (state.update.installErrors?.length) throw state.update.installErrors.shift();
        return null;
      case "sidecar_info":
        return state.sidecar;
      case "plugin:app|version":
        return options.appVersion ?? "0.21.4";
      case "secret_get":
        return state.secrets.get(args.name) ?? null;
      case "secret_set":
        state.secrets.set(args.name, args.value);
        return null;
      case "secret_delete":
        state.secrets.delete(args.name);
        return null;
      case "set_unsaved_changes":
      case "plugin:opener|open_url":
      case "plugin:opener|reveal_item_in_dir":
      case "plugin:process|restart":
      case "plugin:window|set_focus":
        return null;
      case "plugin:deep-link|get_current":
        return state.deepLinks.length > 0 ? [...state.deepLinks] : null;
      case "plugin:dialog|message":
        return state.dialogAnswers.length > 0 ? state.dialogAnswers.shift() : "Ok";
      case "plugin:dialog|open":
        return state.openAnswers.length > 0 ? state.openAnswers.shift() : null;
      default:
        throw `Command ${cmd} not found`;
    }
  };
  window.__QUILLMOOR__ = {
    async invoke(cmd, args = {}) {
      state.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      return answer(cmd, args);
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    async emit(event, payload) {
      fire(event, payload);
    },
    channel(onmessage) {
      return { id: ++channels, onmessage };
    },
  };
  window.__fakeShell = {
    calls: state.calls,
    fire,
    announce(info) {
      state.sidecar = info;
      fire("sidecar-ready", info);
    },
    answerDialogs(list) {
      state.dialogAnswers.push(...list);
    },
    // As the shell does: the links become the current ones and reach the page as an event.
    deepLink(links) {
      state.deepLinks = [...links];
      fire("deep-link://new-url", links);
    },
    finishDownload: () => state.downloadGate?.(),
  };
}

/**
 * Adds the fake shell to every page of `context`.
 * Options: `sidecar` ({port, token} answered by `sidecar_info`, or null), `secrets`, `dialogAnswers` ("Ok" / "Cancel"),
 * `openAnswers` (file picker results), `deepLinks` (the links the application was started with),
 * `update` (the release `check` finds: `version`, `contentLength`, `chunks` of the download,
 * `holdHalfway` until `finishDownload()`, `installErrors` thrown in turn), `appVersion` (the
 * application's version).
 */
export async function addFakeShell(context, options = {}) {
  await context.addInitScript(installFakeShell, options);
}

/** The shell calls the page has made so far. */
export function shellCalls(page) {
  return page.evaluate(() => window.__fakeShell.calls);
}
