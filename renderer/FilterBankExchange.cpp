#include "renderer/FilterBankExchange.h"

#include <algorithm>

FilterBankExchange::~FilterBankExchange() = default;

void FilterBankExchange::publish (std::unique_ptr<FilterBank> bank)
{
    std::lock_guard<std::mutex> lock (ownerMutex);
    published.store (bank.get());
    if (current != nullptr)
        retired.push_back (std::move (current));
    current = std::move (bank);
    collectLocked();
}

void FilterBankExchange::collect()
{
    std::lock_guard<std::mutex> lock (ownerMutex);
    collectLocked();
}

size_t FilterBankExchange::retiredCount()
{
    std::lock_guard<std::mutex> lock (ownerMutex);
    return retired.size();
}

void FilterBankExchange::collectLocked()
{
    // Pending first, then active: the audio thread announces a bank as active before it stops announcing it as
    // pending, so this order cannot miss a bank that moves from one to the other.
    const FilterBank* pendingInUse = hazardPending.load();
    const FilterBank* activeInUse = hazardActive.load();
    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [&] (const std::unique_ptr<FilterBank>& bank)
                                   { return bank.get() != pendingInUse && bank.get() != activeInUse; }),
                   retired.end());
}

const FilterBank* FilterBankExchange::acquire() noexcept
{
    FilterBank* bank = published.load();
    for (;;)
    {
        hazardPending.store (bank);
        FilterBank* again = published.load();
        if (again == bank)
            return bank;
        bank = again;
    }
}

void FilterBankExchange::setInUse (const FilterBank* active, const FilterBank* pending) noexcept
{
    hazardActive.store (active);
    hazardPending.store (pending);
}
