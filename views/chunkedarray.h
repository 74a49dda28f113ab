// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <vector>

// An append-only array in fixed chunks of 4096 elements. Growing never moves or copies what is
// stored and never holds more than one partly used chunk, so a chart of millions of points
// costs what it stores, without the doubling slack of a vector.
template <typename T> class ChunkedArray
{
public:
    static constexpr int chunkShift = 12;
    static constexpr int chunkSize = 1 << chunkShift;

    int size() const { return count; }
    bool empty() const { return count == 0; }

    const T& operator[](int i) const
    {
        return chunks[size_t(i >> chunkShift)][i & (chunkSize - 1)];
    }
    T& operator[](int i) { return chunks[size_t(i >> chunkShift)][i & (chunkSize - 1)]; }
    const T& back() const { return (*this)[count - 1]; }
    T& back() { return (*this)[count - 1]; }

    void append(const T& value)
    {
        if ((count & (chunkSize - 1)) == 0)
            chunks.emplace_back(new T[chunkSize]);
        (*this)[count] = value;
        ++count;
    }

    void clear()
    {
        std::vector<std::unique_ptr<T[]>>().swap(chunks);
        count = 0;
    }

    // Bytes held, including the unused rest of the last chunk.
    size_t capacityBytes() const { return chunks.size() * sizeof(T) * chunkSize; }

private:
    std::vector<std::unique_ptr<T[]>> chunks;
    int count = 0;
};
