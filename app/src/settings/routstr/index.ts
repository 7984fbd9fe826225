// Lightning balances at Routstr nodes: the setup of a first balance, its pending invoice and the
// balance panel of each account.
export { PendingInvoiceCard } from "./PendingInvoiceCard";
export { RoutstrBalance } from "./RoutstrBalance";
export { RoutstrSetup } from "./RoutstrSetup";
