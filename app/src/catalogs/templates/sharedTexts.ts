// The texts that several templates' instructions and layouts share.
import { stripFinalNewline } from "../dataText";
import head from "./data/shared/web-layout-head.md?raw";
import tail from "./data/shared/web-layout-tail.md?raw";
import reactXrBase from "./data/shared/react-xr-base.md?raw";
import xrRules from "./data/shared/xr-rules.md?raw";

/** The XR rules every web template's instructions end with; it begins with a line break. */
export const xrRulesText = stripFinalNewline(xrRules);

/** The React XR base instructions, with the XR rules in place and a final line break. */
export const reactXrBaseText = `${stripFinalNewline(reactXrBase)}\n${xrRulesText}\n`;

const layoutHead = stripFinalNewline(head);
const layoutTail = stripFinalNewline(tail);

/** A web template's layout paragraph: the shared head, the template's own piece, the shared tail. */
export function webLayoutText(extra = ""): string {
  return layoutHead + extra + layoutTail;
}
