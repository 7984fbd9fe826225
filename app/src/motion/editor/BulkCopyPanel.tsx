import { memo } from "react";
import { BulkCopyPanel as Panel } from "../bulk/BulkCopyPanel";

export type { BulkCopyPanelProps } from "../bulk/BulkCopyPanel";
// The panel does not follow the playhead, so a seek leaves it as it is.
export const BulkCopyPanel = memo(Panel);
