// The USD worker: one load per worker, answered only through its messages.
import * as usdModule from "./usd.wasm.js";
import { runUsdLoad } from "./runUsdLoad";
import type { UsdWorkerRequest } from "./types";

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = (event: MessageEvent<UsdWorkerRequest>) => {
  void runUsdLoad(event.data, (message, transfer = []) => scope.postMessage(message, transfer), {
    api: usdModule,
  });
};
