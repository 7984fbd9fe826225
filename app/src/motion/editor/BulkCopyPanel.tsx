export { BulkCopyPanel, type BulkCopyPanelProps } from "../bulk/BulkCopyPanel";
